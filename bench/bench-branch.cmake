# Benchmarks of the branch work.
# The open-branch analysis against git branch -a --no-merged HEAD, and the GUI thread's
# longest stall meanwhile. Run: bench_branches --benchmark_counters_tabular=true
# The repository is generated on first use by generate-branches.sh into bench-repos/ of
# the build folder (or $LORVANE_BENCH_REPOS).
add_executable(bench_branches branch_open.cpp)
target_link_libraries(bench_branches PRIVATE lorvane_models benchmark::benchmark Qt5::Core)
target_compile_definitions(bench_branches PRIVATE
  LORVANE_BENCH_REPOS_DEFAULT="${CMAKE_BINARY_DIR}/bench-repos"
  LORVANE_BENCH_BRANCH_GENERATOR="${CMAKE_CURRENT_SOURCE_DIR}/generate-branches.sh")
