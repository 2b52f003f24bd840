# benchmarks: models
# Each model is timed against git doing the same work in the same run; the repositories are the
# generated ones of generate-repos.sh (see readers_support.h for where they live).
# Run: bench_models --benchmark_counters_tabular=true
add_executable(bench_models readers_support.cpp readers_support.h models_support.h models_log.cpp models_diff.cpp)
target_link_libraries(bench_models PRIVATE lorvane_models benchmark::benchmark Qt5::Core)
target_compile_definitions(bench_models PRIVATE
  LORVANE_BENCH_REPOS_DEFAULT="${CMAKE_BINARY_DIR}/bench-repos"
  LORVANE_BENCH_GENERATOR="${CMAKE_CURRENT_SOURCE_DIR}/generate-repos.sh")
