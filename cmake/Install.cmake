# Installation into one program folder the user owns (<prefix>/lib/briefwart by default): both programs and
# the sounds side by side, since config.ini lives beside the programs and must be writable by the user.
# The desktop entries go to <prefix>/share/applications; the one for Linkwart claims the link scheme.
# tools/install.sh does the same from a build's bin/ folder and registers the scheme for the user.
set(BRIEFWART_INSTALL_DIR "lib/briefwart" CACHE STRING "Program folder, relative to the install prefix")

set(_briefwart_programs Linkwart)
if(TARGET Briefwart)
    list(PREPEND _briefwart_programs Briefwart)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/audio/ DESTINATION ${BRIEFWART_INSTALL_DIR}/audio
        COMPONENT briefwart FILES_MATCHING PATTERN "*.mp3")
endif()
install(TARGETS ${_briefwart_programs} RUNTIME DESTINATION ${BRIEFWART_INSTALL_DIR} COMPONENT briefwart)

# The prefix is known only at install time (cmake --install --prefix), so the entries are filled in then.
# Exec= quotes the path; the few characters that would need escaping inside those quotes are refused.
install(CODE "
    set(BRIEFWART_DIR \"\${CMAKE_INSTALL_PREFIX}/${BRIEFWART_INSTALL_DIR}\")
    if(BRIEFWART_DIR MATCHES \"[\\\"`$\\\\\\\\]\")
        message(FATAL_ERROR \"The program folder \${BRIEFWART_DIR} holds a character a desktop entry cannot quote\")
    endif()
    foreach(entry linkwart briefwart)
        set(out \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/\${entry}.desktop\")
        message(STATUS \"Installing: \${out}\")
        configure_file(\"${PROJECT_SOURCE_DIR}/data/\${entry}.desktop.in\" \"\${out}\" @ONLY)
    endforeach()
" COMPONENT briefwart)
