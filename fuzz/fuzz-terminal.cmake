# fuzz targets: terminal
# The terminal model sources are compiled into the target so that libFuzzer's coverage
# instrumentation reaches the parser and screen code, not only the harness.
set(_term ${CMAKE_SOURCE_DIR}/terminal)
add_executable(fuzz_terminal ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_terminal.cpp
  ${_term}/CharacterSetCodec.cpp ${_term}/CharacterWidth.cpp ${_term}/ColorPalette.cpp ${_term}/Cursor.cpp ${_term}/Parser.cpp
  ${_term}/PTYHost.cpp ${_term}/Screen.cpp ${_term}/ScreenData.cpp ${_term}/Selection.cpp
  ${_term}/TerminalLogging.cpp ${_term}/TermPty.cpp ${_term}/Text.cpp)
target_compile_options(fuzz_terminal PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
target_link_options(fuzz_terminal PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_terminal PRIVATE lorvane_platform Qt5::Core Qt5::Gui Qt5::Network)

# Against the reference emulator (libvterm): stops on the first difference.
pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
if(VTERM_FOUND)
  add_executable(fuzz_terminal_reference ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_terminal_reference.cpp
    ${_term}/CharacterSetCodec.cpp ${_term}/CharacterWidth.cpp ${_term}/ColorPalette.cpp ${_term}/Cursor.cpp
    ${_term}/Parser.cpp ${_term}/PTYHost.cpp ${_term}/Screen.cpp ${_term}/ScreenData.cpp ${_term}/Selection.cpp
    ${_term}/TerminalLogging.cpp ${_term}/TermPty.cpp ${_term}/Text.cpp)
  target_include_directories(fuzz_terminal_reference PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(fuzz_terminal_reference PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(fuzz_terminal_reference PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_terminal_reference PRIVATE lorvane_platform Qt5::Core Qt5::Gui Qt5::Network PkgConfig::VTERM)
else()
  message(STATUS "libvterm not found: fuzz_terminal_reference is not built")
endif()
