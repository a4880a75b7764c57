# Tests of the search screens' rules (C++). Their screen tests are tst_search*.qml in qml/.
# New York time makes local and UTC dates differ, as relative dates must tell them apart.
quillory_add_test(tst_search_rules SOURCES tst_search_rules.cpp ENVIRONMENT "TZ=America/New_York")
