# Tests of the branch workflow.
# Branch analysis of the Git class and its worker thread.
lorvane_add_test(NAME tst_GitBranches SOURCES ${CMAKE_SOURCE_DIR}/tests/git/tst_GitBranches.cpp LIBS lorvane_git)
# The branch operations of AppState on real repositories.
lorvane_add_test(NAME tst_BranchWorkflow SOURCES tst_BranchWorkflow.cpp LIBS lorvane_app)
# End to end in the real window: head line, branch view, start-new popup and menus.
lorvane_add_test(NAME tst_BranchFlows SOURCES ${CMAKE_SOURCE_DIR}/tests/gui/tst_BranchFlows.cpp LIBS lorvane_app)
