# Where an installation puts things. Programs that only Lorvane starts go to a private
# folder under libexec; the program finds them relative to its own folder, so an installed
# tree can be moved as a whole.
include(GNUInstallDirs)
set(LORVANE_INSTALL_HELPERDIR ${CMAKE_INSTALL_LIBEXECDIR}/lorvane)
file(RELATIVE_PATH LORVANE_HELPER_DIR_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/lorvane)
# The application's identifier: desktop entry, icon and metadata file names.
set(LORVANE_APP_ID org.tarnholt.Lorvane)
