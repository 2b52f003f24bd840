# The remotes of the push view.
lorvane_add_test(NAME tst_PushModel SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PushModel.cpp LIBS lorvane_models)
