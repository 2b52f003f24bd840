# Tests of the remote workflow.
lorvane_add_test(NAME tst_RemoteFlows
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_RemoteFlows.cpp ${CMAKE_CURRENT_LIST_DIR}/RemoteWindow.cpp
          ${CMAKE_CURRENT_LIST_DIR}/RemoteWindow.h
  LIBS lorvane_app)
lorvane_add_test(NAME tst_RemoteViews
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_RemoteViews.cpp ${CMAKE_CURRENT_LIST_DIR}/RemoteWindow.cpp
          ${CMAKE_CURRENT_LIST_DIR}/RemoteWindow.h
  LIBS lorvane_app)
