# Benchmarks of the commit work: staging everything and the re-read after it, against git
# doing the same work in the same run.
# Run: bench_commit --benchmark_counters_tabular=true
add_executable(bench_commit commit_stage_all.cpp models_support.h)
target_link_libraries(bench_commit PRIVATE lorvane_app benchmark::benchmark Qt5::Core Qt5::Test)
