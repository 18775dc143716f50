# Installation into one program folder the user owns (<prefix>/lib/briefwart by default): both programs and
# the sounds side by side, since config.ini lives beside the programs and must be writable by the user.
# The desktop entries go to <prefix>/share/applications; the one for Linkwart claims the link scheme.
# tools/install.sh does the same from a build's bin/ folder and also makes Linkwart the scheme's handler.
set(BRIEFWART_INSTALL_DIR "lib/briefwart" CACHE STRING "Program folder, relative to the install prefix")

# The prefix is known only at install time (cmake --install --prefix), so the folder is checked and the
# entries are filled in then; the check comes first, so a refused folder receives nothing.
install(CODE "set(_bw_install_dir \"${BRIEFWART_INSTALL_DIR}\")
set(_bw_source_dir \"${PROJECT_SOURCE_DIR}\")" COMPONENT briefwart)
install(CODE [[
    set(BRIEFWART_DIR "${CMAKE_INSTALL_PREFIX}/${_bw_install_dir}")
    # Inside a quoted Exec= argument these would need two layers of escapes, and "%" is a field code:
    # refuse them rather than write an entry that some launchers read differently from others.
    if(BRIEFWART_DIR MATCHES "[\"`$\\%\n\r\t]")
        message(FATAL_ERROR "The program folder ${BRIEFWART_DIR} holds a character a desktop entry cannot carry")
    endif()
]] COMPONENT briefwart)

set(_briefwart_programs Linkwart)
if(TARGET Briefwart)
    list(PREPEND _briefwart_programs Briefwart)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/audio/ DESTINATION ${BRIEFWART_INSTALL_DIR}/audio
        COMPONENT briefwart FILES_MATCHING PATTERN "*.mp3")
endif()
install(TARGETS ${_briefwart_programs} RUNTIME DESTINATION ${BRIEFWART_INSTALL_DIR} COMPONENT briefwart)

install(CODE [[
    # Quote the program path only where a reserved character demands it: the plain launcher of xdg-open
    # takes the first word of Exec= literally and cannot read a quoted path.
    foreach(program Briefwart Linkwart)
        string(TOUPPER ${program} upper)
        if(BRIEFWART_DIR MATCHES "[ '<>~|&;*?#()]")
            set(${upper}_EXEC "\"${BRIEFWART_DIR}/${program}\"")
        else()
            set(${upper}_EXEC "${BRIEFWART_DIR}/${program}")
        endif()
    endforeach()
    foreach(entry linkwart briefwart)
        set(out "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/${entry}.desktop")
        message(STATUS "Installing: ${out}")
        configure_file("${_bw_source_dir}/data/${entry}.desktop.in" "${out}" @ONLY)
    endforeach()
]] COMPONENT briefwart)
