# Benchmarks of the load work.
# benchmarks: load
# A whole repository load and the chooser's status scan, with the longest stall of the GUI
# thread; the repositories are the generated "load" and "many" of generate-repos.sh.
# Run: bench_load --benchmark_counters_tabular=true
add_executable(bench_load load_full.cpp gap_meter.h readers_support.cpp readers_support.h models_support.h)
target_link_libraries(bench_load PRIVATE lorvane_app lorvane_testsupport benchmark::benchmark Qt5::Gui)
target_compile_definitions(bench_load PRIVATE
  LORVANE_BENCH_CUSTOM_MAIN
  LORVANE_BENCH_REPOS_DEFAULT="${CMAKE_BINARY_DIR}/bench-repos"
  LORVANE_BENCH_GENERATOR="${CMAKE_CURRENT_SOURCE_DIR}/generate-repos.sh")
