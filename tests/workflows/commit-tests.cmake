# Tests of the commit workflow.
add_library(lorvane_committest STATIC CommitWindow.cpp CommitWindow.h)
target_link_libraries(lorvane_committest PUBLIC lorvane_app lorvane_testsupport Qt5::Test)
lorvane_add_test(NAME tst_CommitWorkflow SOURCES tst_CommitWorkflow.cpp LIBS lorvane_committest)
lorvane_add_test(NAME tst_StagingWorkflow SOURCES tst_StagingWorkflow.cpp LIBS lorvane_committest TIMEOUT 1500)
lorvane_add_test(NAME tst_CommitView SOURCES tst_CommitView.cpp LIBS lorvane_committest)
