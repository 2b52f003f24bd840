# fuzz targets: readers
# The reader sources are compiled into each target so that libFuzzer's coverage
# instrumentation reaches the parser code, not only the harness.
function(lorvane_add_reader_fuzzer name reader)
  set(git ${CMAKE_SOURCE_DIR}/git)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ReaderFuzzing.h
    ${git}/${reader}.cpp ${git}/${reader}.h
    ${git}/GitOutputReader.cpp ${git}/GitOutputReader.h
    ${git}/RecordSplitter.cpp ${git}/RecordSplitter.h)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE Qt5::Core)
endfunction()

lorvane_add_reader_fuzzer(fuzz_readlog ReadLog)
lorvane_add_reader_fuzzer(fuzz_readstatus ReadStatus)
lorvane_add_reader_fuzzer(fuzz_readrefs ReadRefs)
lorvane_add_reader_fuzzer(fuzz_readconfig ReadConfig)
lorvane_add_reader_fuzzer(fuzz_readsubmodulelist ReadSubmoduleList)
