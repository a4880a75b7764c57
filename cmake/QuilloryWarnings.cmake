# One set of compiler warnings for every target of the project, its tests included.
#
#   quillory_warnings(target...)
#
# The targets Qt adds for a QML module (its compiled QML, resources and plugin) are Qt's
# output and keep Qt's own flags.
function(quillory_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic>)
  endforeach()
endfunction()
