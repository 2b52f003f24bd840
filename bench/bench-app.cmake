# benchmarks: app
# Start-up to a shown window, against a bare Qt Quick window loading the same modules.
# Run: bench_app --benchmark_counters_tabular=true
add_executable(bench_app app_startup.cpp gap_meter.h)
target_link_libraries(bench_app PRIVATE lorvane_app lorvane_testsupport benchmark::benchmark Qt5::Test)
