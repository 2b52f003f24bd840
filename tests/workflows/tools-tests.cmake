# Tests of the tools workflow, the new-version check and the installation.
lorvane_add_test(NAME tst_ToolsWorkflow
  SOURCES tst_ToolsWorkflow.cpp Recorder.h ../app/RepositoryHarness.cpp ../app/RepositoryHarness.h LIBS lorvane_app)
lorvane_add_test(NAME tst_VersionCheck SOURCES tst_VersionCheck.cpp TinyHttpServer.h LIBS lorvane_app)
# The window with the project's addresses configured, and once more without any.
lorvane_add_test(NAME tst_ToolsViews SOURCES tst_ToolsViews.cpp Recorder.h TinyHttpServer.h LIBS lorvane_app)
add_test(NAME tst_ToolsViews_noAddresses COMMAND tst_ToolsViews)
get_test_property(tst_ToolsViews ENVIRONMENT tools_views_environment)
set_tests_properties(tst_ToolsViews_noAddresses PROPERTIES TIMEOUT 300
  ENVIRONMENT "${tools_views_environment};TOOLS_VIEWS_NO_ADDRESSES=1")
# Installs the built programs into a temporary prefix and runs the installed one.
lorvane_add_test(NAME tst_Install SOURCES tst_Install.cpp Recorder.h LIBS Qt5::Gui TIMEOUT 600)
add_dependencies(tst_Install Lorvane TermRelay lorvane_icon)
target_compile_definitions(tst_Install PRIVATE LORVANE_CMAKE_COMMAND="${CMAKE_COMMAND}"
  LORVANE_BUILD_DIR="${CMAKE_BINARY_DIR}" LORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" LORVANE_APP_ID="${LORVANE_APP_ID}")
