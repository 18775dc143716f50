# Installation into one program folder the user owns (<prefix>/lib/briefwart by default): both programs and
# the sounds side by side, and config.ini beside them once saved (a folder the user cannot write keeps it in
# ~/.config/briefwart instead; the Debian package, built by tools/package.sh, installs that way).
# The desktop entries go to <prefix>/share/applications, the one for Linkwart claims the link scheme; the
# icon they name goes to the hicolor theme in <prefix>/share/icons.
# tools/install.sh does the same from a build's bin/ folder and also makes Linkwart the scheme's handler.
# With BRIEFWART_AUTOSTART=1 in the environment of cmake --install, the login entry that starts Briefwart
# in the notification area goes to $XDG_CONFIG_HOME/autostart (default ~/.config/autostart) as well.
set(BRIEFWART_INSTALL_DIR "lib/briefwart" CACHE STRING "Program folder, relative to the install prefix")

# The prefix is known only at install time (cmake --install --prefix), so the folder is checked and the
# entries are written then, by DesktopEntries.cmake (which tools/install.sh runs too); the check comes
# first, so a refused folder receives nothing.
install(CODE "set(_bw_install_dir \"${BRIEFWART_INSTALL_DIR}\")
set(_bw_source_dir \"${PROJECT_SOURCE_DIR}\")" COMPONENT briefwart)
install(CODE [[
    set(BRIEFWART_DIR "${CMAKE_INSTALL_PREFIX}/${_bw_install_dir}")
    set(BRIEFWART_CHECK_ONLY ON)
    include("${_bw_source_dir}/cmake/DesktopEntries.cmake")
]] COMPONENT briefwart)

set(_briefwart_programs Linkwart)
if(TARGET Briefwart)
    list(PREPEND _briefwart_programs Briefwart)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/audio/ DESTINATION ${BRIEFWART_INSTALL_DIR}/audio
        COMPONENT briefwart FILES_MATCHING PATTERN "*.mp3")
    # The icon the entries name (Icon=briefwart), in the hicolor theme of <prefix>/share/icons: drawn in
    # the theme's sizes by the build, and scalable.
    install(DIRECTORY ${BRIEFWART_ICON_THEME_DIR}/ DESTINATION share/icons/hicolor COMPONENT briefwart)
    install(FILES ${PROJECT_SOURCE_DIR}/ui/assets/app.svg DESTINATION share/icons/hicolor/scalable/apps
        RENAME briefwart.svg COMPONENT briefwart)
endif()
install(TARGETS ${_briefwart_programs} RUNTIME DESTINATION ${BRIEFWART_INSTALL_DIR} COMPONENT briefwart)
if(TARGET briefwart_audio)
    install(TARGETS briefwart_audio LIBRARY DESTINATION ${BRIEFWART_INSTALL_DIR}/lib COMPONENT briefwart)
endif()

install(CODE [[
    set(BRIEFWART_CHECK_ONLY OFF)
    set(BRIEFWART_APPS_DIR "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
    set(BRIEFWART_SOURCE_DIR "${_bw_source_dir}")
    foreach(entry linkwart briefwart)
        message(STATUS "Installing: ${BRIEFWART_APPS_DIR}/${entry}.desktop")
    endforeach()
    set(BRIEFWART_AUTOSTART_DIR "")
    if("$ENV{BRIEFWART_AUTOSTART}" STREQUAL "1")
        # The same folder as tools/install.sh uses.
        set(_bw_config "$ENV{XDG_CONFIG_HOME}")
        if(_bw_config STREQUAL "")
            set(_bw_config "$ENV{HOME}/.config")
        endif()
        set(BRIEFWART_AUTOSTART_DIR "$ENV{DESTDIR}${_bw_config}/autostart")
        message(STATUS "Installing: ${BRIEFWART_AUTOSTART_DIR}/briefwart.desktop")
    endif()
    include("${_bw_source_dir}/cmake/DesktopEntries.cmake")
]] COMPONENT briefwart)
