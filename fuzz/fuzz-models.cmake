# fuzz targets: models
# The diff parser's sources are compiled into the target so that the coverage instrumentation
# reaches them; the rest (Git::unquote) comes from the git library.
set(models ${CMAKE_SOURCE_DIR}/models)
add_executable(fuzz_diff ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_diff.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ReaderFuzzing.h
  ${models}/ReadDiff.cpp ${models}/ReadDiff.h
  ${models}/FileDiff.cpp ${models}/FileDiff.h
  ${models}/FileDiffInterface.cpp ${models}/FileDiffInterface.h)
target_compile_options(fuzz_diff PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
target_link_options(fuzz_diff PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_diff PRIVATE lorvane_git Qt5::Core)
