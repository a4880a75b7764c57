# The search screens: starting, listing and deleting searches and reading their papers.
# Their C++ rules go into the core library, their QML files into the Quillory module.
set(QUILLORY_SEARCH_SOURCES
)
set(QUILLORY_SEARCH_QML
)
