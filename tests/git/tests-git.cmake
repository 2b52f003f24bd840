# Running git, the command-line splitter and the Git class (queries and commands).
lorvane_add_test(NAME tst_GitExecutor SOURCES tst_GitExecutor.cpp LIBS lorvane_git)
lorvane_add_test(NAME tst_CommandLine SOURCES tst_CommandLine.cpp LIBS lorvane_git)
lorvane_add_test(NAME tst_GitQueries SOURCES tst_GitQueries.cpp LIBS lorvane_git)
lorvane_add_test(NAME tst_GitCommands SOURCES tst_GitCommands.cpp LIBS lorvane_git)
