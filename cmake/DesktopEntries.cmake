# Writes the desktop entries briefwart.desktop and linkwart.desktop from data/*.desktop.in, for programs
# installed in one program folder. Both install ways use it: cmake --install includes it, tools/install.sh
# runs it as a script:
#
#   cmake -D BRIEFWART_DIR=<program folder> -D BRIEFWART_APPS_DIR=<applications folder>
#         -D BRIEFWART_SOURCE_DIR=<source folder> -P cmake/DesktopEntries.cmake
#
# With -D BRIEFWART_CHECK_ONLY=ON it only checks the program folder, so that a refused folder is refused
# before anything is copied. A refused folder is a fatal error (exit status 1 in script mode).

function(briefwart_desktop_entries)
    # Inside a quoted Exec= argument these would need two layers of escapes, "%" is a field code, and a
    # desktop entry cannot carry control characters at all: refuse them rather than write an entry that
    # some launchers read differently from others. The control characters are C0 and DEL, and C1 as UTF-8.
    string(ASCII 1 first_control)
    string(ASCII 31 last_control)
    string(ASCII 127 delete)
    set(refused FALSE)
    if(BRIEFWART_DIR MATCHES "[\"`$\\%${first_control}-${last_control}${delete}]")
        set(refused TRUE)
    endif()
    foreach(code RANGE 128 159)
        string(ASCII 194 ${code} c1_control)
        string(FIND "${BRIEFWART_DIR}" "${c1_control}" at)
        if(NOT at EQUAL -1)
            set(refused TRUE)
        endif()
    endforeach()
    if(refused)
        message(FATAL_ERROR "The program folder ${BRIEFWART_DIR} holds a character a desktop entry cannot carry")
    endif()
    if(BRIEFWART_CHECK_ONLY)
        return()
    endif()

    # Quote the program path only where a reserved character demands it: the plain launcher of xdg-open
    # takes the first word of Exec= literally and cannot read a quoted path.
    set(quote "")
    if(BRIEFWART_DIR MATCHES "[ '<>~|&;*?#()]")
        set(quote "\"")
    endif()
    set(BRIEFWART_EXEC "${quote}${BRIEFWART_DIR}/Briefwart${quote}")
    set(LINKWART_EXEC "${quote}${BRIEFWART_DIR}/Linkwart${quote}")
    foreach(entry briefwart linkwart)
        file(READ "${BRIEFWART_SOURCE_DIR}/data/${entry}.desktop.in" template)
        string(CONFIGURE "${template}" text @ONLY)
        # Written beside and renamed into place, so that a launcher never reads half an entry.
        set(out "${BRIEFWART_APPS_DIR}/${entry}.desktop")
        file(WRITE "${out}.tmp" "${text}")
        file(RENAME "${out}.tmp" "${out}")
    endforeach()
endfunction()

briefwart_desktop_entries()
