# Parsers of git's output: fed real git output and the same bytes cut at every position.
lorvane_add_test(NAME tst_ReadLog SOURCES tst_ReadLog.cpp LIBS lorvane_git)
lorvane_add_test(NAME tst_ReadStatus SOURCES tst_ReadStatus.cpp LIBS lorvane_git)
lorvane_add_test(NAME tst_ReadRefs SOURCES tst_ReadRefs.cpp LIBS lorvane_git)
lorvane_add_test(NAME tst_ReadConfig SOURCES tst_ReadConfig.cpp LIBS lorvane_git)
lorvane_add_test(NAME tst_ReadSubmoduleList SOURCES tst_ReadSubmoduleList.cpp LIBS lorvane_git)
