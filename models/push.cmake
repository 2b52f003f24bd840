# The remotes of the push view.
target_sources(lorvane_models PRIVATE
  ${CMAKE_SOURCE_DIR}/models/PushModel.cpp ${CMAKE_SOURCE_DIR}/models/PushModel.h
)
