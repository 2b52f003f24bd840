# Parsers of git's output formats (log, status, refs, config, submodules).
target_sources(lorvane_git PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RecordSplitter.cpp ${CMAKE_CURRENT_LIST_DIR}/RecordSplitter.h
  ${CMAKE_CURRENT_LIST_DIR}/ReadLog.cpp ${CMAKE_CURRENT_LIST_DIR}/ReadLog.h
  ${CMAKE_CURRENT_LIST_DIR}/ReadStatus.cpp ${CMAKE_CURRENT_LIST_DIR}/ReadStatus.h
  ${CMAKE_CURRENT_LIST_DIR}/ReadRefs.cpp ${CMAKE_CURRENT_LIST_DIR}/ReadRefs.h
  ${CMAKE_CURRENT_LIST_DIR}/ReadConfig.cpp ${CMAKE_CURRENT_LIST_DIR}/ReadConfig.h
  ${CMAKE_CURRENT_LIST_DIR}/ReadSubmoduleList.cpp ${CMAKE_CURRENT_LIST_DIR}/ReadSubmoduleList.h
)
