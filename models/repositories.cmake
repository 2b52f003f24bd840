# The repository list (tree of repositories and submodules) and its status icons.
target_sources(lorvane_models PRIVATE
  ${CMAKE_SOURCE_DIR}/models/Repository.cpp ${CMAKE_SOURCE_DIR}/models/Repository.h
  ${CMAKE_SOURCE_DIR}/models/RepositoryModel.cpp ${CMAKE_SOURCE_DIR}/models/RepositoryModel.h
  ${CMAKE_SOURCE_DIR}/models/IconChangeExec.cpp ${CMAKE_SOURCE_DIR}/models/IconChangeExec.h
  ${CMAKE_SOURCE_DIR}/models/ProjectIconChangeHandler.cpp ${CMAKE_SOURCE_DIR}/models/ProjectIconChangeHandler.h
)
