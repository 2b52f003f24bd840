# Running git and the Git class (queries and commands).
target_sources(lorvane_git PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp ${CMAKE_CURRENT_LIST_DIR}/CommandLine.h
  ${CMAKE_CURRENT_LIST_DIR}/GitExecutor.cpp ${CMAKE_CURRENT_LIST_DIR}/GitExecutor.h
  ${CMAKE_CURRENT_LIST_DIR}/PlainGitReader.cpp ${CMAKE_CURRENT_LIST_DIR}/PlainGitReader.h
  ${CMAKE_CURRENT_LIST_DIR}/Git.h ${CMAKE_CURRENT_LIST_DIR}/GitPrivate.h
  ${CMAKE_CURRENT_LIST_DIR}/GitQueries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GitConfiguration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GitCommands.cpp
)
