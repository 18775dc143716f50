# Writes the desktop entries briefwart.desktop and linkwart.desktop from data/*.desktop.in, for programs
# installed in one program folder. Both install ways use it: cmake --install includes it, tools/install.sh
# runs it as a script:
#
#   cmake -D BRIEFWART_DIR=<program folder> -D BRIEFWART_APPS_DIR=<applications folder>
#         -D BRIEFWART_SOURCE_DIR=<source folder> -P cmake/DesktopEntries.cmake
#
# With -D BRIEFWART_AUTOSTART_DIR=<autostart folder> it also writes the login entry briefwart.desktop
# there, which starts Briefwart in the notification area (/tray) when the user logs in.
#
# With -D BRIEFWART_CHECK_ONLY=ON it only checks the program folder, so that a refused folder is refused
# before anything is copied. A refused folder is a fatal error (exit status 1 in script mode).

# Fills in data/<template>.desktop.in and puts it in place as <out>. Written beside and renamed into place,
# so that a launcher never reads half an entry.
function(briefwart_write_entry template out)
    file(READ "${BRIEFWART_SOURCE_DIR}/data/${template}.desktop.in" text)
    string(CONFIGURE "${text}" text @ONLY)
    file(WRITE "${out}.tmp" "${text}")
    file(RENAME "${out}.tmp" "${out}")
endfunction()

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
        briefwart_write_entry(${entry} "${BRIEFWART_APPS_DIR}/${entry}.desktop")
    endforeach()
    if(BRIEFWART_AUTOSTART_DIR)
        file(MAKE_DIRECTORY "${BRIEFWART_AUTOSTART_DIR}")
        briefwart_write_entry(briefwart-autostart "${BRIEFWART_AUTOSTART_DIR}/briefwart.desktop")
    endif()
endfunction()

briefwart_desktop_entries()
