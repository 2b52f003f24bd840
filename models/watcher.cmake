# The working-tree watcher (kernel watches through KDirWatch).
find_package(KF5CoreAddons REQUIRED)
target_sources(lorvane_models PRIVATE
  ${CMAKE_SOURCE_DIR}/models/RecursiveFileWatcher.cpp ${CMAKE_SOURCE_DIR}/models/RecursiveFileWatcher.h)
target_link_libraries(lorvane_models PUBLIC KF5::CoreAddons)
