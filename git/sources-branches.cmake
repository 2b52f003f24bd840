# Branch analysis of the Git class and the worker thread that runs it.
target_sources(lorvane_git PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GitBranches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BranchAnalysis.cpp ${CMAKE_CURRENT_LIST_DIR}/BranchAnalysis.h
)
