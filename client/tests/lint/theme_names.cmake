# Fails when a QML file names a theme colour or table role that does not exist. Qt Quick's
# compiler leaves unknown names to run time, where they read as undefined and paint nothing;
# qmllint knows the typed theme tables and names the slip.
#
# cmake -DQMLLINT=... -DQML_DIR=<source qml folder> -DBUILD_DIR=<client build folder> -P theme_names.cmake
file(GLOB_RECURSE qml_files "${QML_DIR}/*.qml")
file(GLOB resources "${BUILD_DIR}/.rcc/*.qrc")
set(resource_args "")
foreach(resource IN LISTS resources)
  list(APPEND resource_args --resource "${resource}")
endforeach()
execute_process(
  COMMAND "${QMLLINT}" --bare -I "${BUILD_DIR}" -I "${QT_QML_DIR}" ${resource_args}
          --unqualified disable --compiler disable --deferred-property-id disable
          --import disable --required disable --signal disable ${qml_files}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
string(REGEX MATCHALL "[^\n]*not found on type \"(Theme|ThemeColors|AppTheme)\"[^\n]*" slips "${out}")
if(slips)
  list(JOIN slips "\n" text)
  message(FATAL_ERROR "Unknown theme names:\n${text}")
endif()
list(LENGTH qml_files count)
message(STATUS "${count} QML files name only theme colours that exist")
