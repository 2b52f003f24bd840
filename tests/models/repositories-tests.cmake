# The repository list model, its status scans and their queue.
lorvane_add_test(NAME tst_RepositoryModel SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_RepositoryModel.cpp LIBS lorvane_models)
