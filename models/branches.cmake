# Branch lists with their per-branch logs and total diffs.
target_sources(lorvane_models PRIVATE
  ${CMAKE_SOURCE_DIR}/models/BranchListModel.cpp ${CMAKE_SOURCE_DIR}/models/BranchListModel.h
)
