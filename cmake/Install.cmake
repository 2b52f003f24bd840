# Installation as a desktop application:
#   bin/Lorvane                                   the program
#   libexec/lorvane/TermRelay, the ask-pass hooks programs only Lorvane starts (found relative
#                                                 to bin/, see platform/HelperProgram)
#   share/applications, share/metainfo            desktop entry and AppStream metadata
#   share/icons/hicolor/{scalable,256x256}/apps   the icon
# `cmake --build <build> --target uninstall` removes what the last install put in place.
find_package(Qt5Svg 5.15 REQUIRED)

set(LORVANE_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/app/desktop)

# The 256-pixel icon is rendered from the scalable one, so the two always agree.
add_executable(lorvane_rendericon ${LORVANE_DESKTOP_DIR}/rendericon.cpp)
target_link_libraries(lorvane_rendericon PRIVATE Qt5::Gui Qt5::Svg)
set_target_properties(lorvane_rendericon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(LORVANE_ICON_PNG ${CMAKE_BINARY_DIR}/desktop/${LORVANE_APP_ID}.png)
add_custom_command(OUTPUT ${LORVANE_ICON_PNG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/desktop
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:lorvane_rendericon> ${LORVANE_DESKTOP_DIR}/${LORVANE_APP_ID}.svg 256 ${LORVANE_ICON_PNG}
  DEPENDS lorvane_rendericon ${LORVANE_DESKTOP_DIR}/${LORVANE_APP_ID}.svg
  COMMENT "Rendering the 256-pixel application icon")
add_custom_target(lorvane_icon ALL DEPENDS ${LORVANE_ICON_PNG})

install(TARGETS Lorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS TermRelay RUNTIME DESTINATION ${LORVANE_INSTALL_HELPERDIR})
foreach(hook Lorvane--ask-pass-hook Lorvane--ask-yesno-hook)
  if(TARGET ${hook})
    install(TARGETS ${hook} RUNTIME DESTINATION ${LORVANE_INSTALL_HELPERDIR})
  endif()
endforeach()

# The entry names the installed program by its full path, so a menu can start it even when the
# prefix's bin folder (for example ~/.local/bin) is not on the desktop session's PATH. The path is
# known only when installing (`cmake --install --prefix` may change it), so the entry is written then.
set(LORVANE_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/desktop/${LORVANE_APP_ID}.desktop)
install(CODE "
  set(LORVANE_DESKTOP_IN \"${LORVANE_DESKTOP_DIR}/${LORVANE_APP_ID}.desktop.in\")
  set(LORVANE_DESKTOP_OUT \"${LORVANE_DESKTOP_ENTRY}\")
  set(LORVANE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/DesktopEntry.cmake)
install(FILES ${LORVANE_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LORVANE_DESKTOP_DIR}/${LORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${LORVANE_DESKTOP_DIR}/${LORVANE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${LORVANE_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -DHELPER_DIR=${LORVANE_INSTALL_HELPERDIR} -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake
  COMMENT "Removing the installed files")
