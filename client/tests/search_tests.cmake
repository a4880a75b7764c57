# Tests of the search screens' rules (C++). Their screen tests are tst_search*.qml in qml/.
