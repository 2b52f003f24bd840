# benchmarks: readers
# Each reader is timed against git doing the same work in the same run (see readers_support.h).
# Run: bench_readers --benchmark_counters_tabular=true
# The repositories are generated on first use into bench-repos/ of the build folder
# (or $LORVANE_BENCH_REPOS) by generate-repos.sh.
add_executable(bench_readers readers_support.cpp readers_support.h readers_log.cpp readers_status.cpp)
target_link_libraries(bench_readers PRIVATE lorvane_git benchmark::benchmark Qt5::Core)
target_compile_definitions(bench_readers PRIVATE
  LORVANE_BENCH_REPOS_DEFAULT="${CMAKE_BINARY_DIR}/bench-repos"
  LORVANE_BENCH_GENERATOR="${CMAKE_CURRENT_SOURCE_DIR}/generate-repos.sh")
