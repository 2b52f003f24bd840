# benchmarks: terminal
# Our parser and screen model against libvterm (only the peer) on the same byte streams.
# Run: bench_terminal   (prints MB/s of both and the ratio per stream)
pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
if(VTERM_FOUND)
  add_executable(bench_terminal terminal_throughput.cpp)
  target_link_libraries(bench_terminal PRIVATE lorvane_terminal benchmark::benchmark PkgConfig::VTERM Qt5::Core)
else()
  message(STATUS "libvterm not found: bench_terminal is not built")
endif()

# The whole pipeline against a plain reader of the same pty: cat of 100 MB into the view, and
# key-to-echo latency. Run: bench_terminal_pipeline (offscreen)
add_executable(bench_terminal_pipeline terminal_pipeline.cpp)
target_link_libraries(bench_terminal_pipeline PRIVATE lorvane_terminal benchmark::benchmark Qt5::Gui Qt5::Quick util)
add_dependencies(bench_terminal_pipeline TermRelay)
