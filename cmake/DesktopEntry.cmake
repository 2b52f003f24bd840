# Run at install time (install(SCRIPT)): writes the desktop entry with the installed program's
# full path, quoted and escaped as the desktop entry format wants it.
# Expects LORVANE_DESKTOP_IN, LORVANE_DESKTOP_OUT and LORVANE_BINDIR to be set.
if(IS_ABSOLUTE "${LORVANE_BINDIR}")
  set(program "${LORVANE_BINDIR}/Lorvane")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${LORVANE_BINDIR}/Lorvane")
endif()
# Inside double quotes a backslash, a quote, a backtick and a dollar sign are escaped with a
# backslash, which the file's own string escaping writes twice; a percent sign is doubled.
string(REPLACE "\\" "\\\\\\\\" program "${program}")
string(REPLACE "\"" "\\\\\"" program "${program}")
string(REPLACE "`" "\\\\`" program "${program}")
string(REPLACE "$" "\\\\$" program "${program}")
string(REPLACE "%" "%%" program "${program}")
set(LORVANE_EXEC "\"${program}\"")
configure_file("${LORVANE_DESKTOP_IN}" "${LORVANE_DESKTOP_OUT}" @ONLY)
