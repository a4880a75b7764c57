# The search screens: starting, listing and deleting searches and reading their papers.
# Their C++ rules go into the core library, their QML files into the Quillory module.
set(QUILLORY_SEARCH_SOURCES
  src/screens/search/search_texts.cpp src/screens/search/search_texts.h
  src/screens/search/paper_sort_filter_model.cpp src/screens/search/paper_sort_filter_model.h
  src/screens/search/search_cards_model.cpp src/screens/search/search_cards_model.h
  src/screens/search/link_opener.cpp src/screens/search/link_opener.h
)
set(QUILLORY_SEARCH_QML
  qml/search/SearchScreen.qml
  qml/search/FormCard.qml
  qml/search/YearRangeCard.qml
  qml/search/MaxResultsCard.qml
  qml/search/AdvancedFiltersCard.qml
  qml/search/SubmitArea.qml
  qml/search/SearchesListScreen.qml
  qml/search/FilterChipBar.qml
  qml/search/SearchCard.qml
  qml/search/InfoTag.qml
  qml/search/EmptyView.qml
  qml/search/CardBackground.qml
  qml/search/DeleteSearchDialog.qml
  qml/search/ResultsScreen.qml
  qml/search/SortMenu.qml
  qml/search/SearchInfoBand.qml
  qml/search/PaperCard.qml
  qml/search/PartialResultsNote.qml
  qml/search/MetaChip.qml
  qml/search/LoadMoreEntry.qml
  qml/search/PaperDetailSheet.qml
)
