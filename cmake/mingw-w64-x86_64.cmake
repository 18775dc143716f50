# Cross-builds for 64-bit Windows with mingw-w64 (the posix thread model, for std::thread and std::mutex).
# Libraries built for Windows are found in the prefixes listed in BRIEFWART_WINDOWS_PREFIXES; programs
# built here run through wine, so test discovery and ctest work as on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRIEFWART_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRIEFWART_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRIEFWART_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${BRIEFWART_MINGW}-windres)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRIEFWART_WINDOWS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/${BRIEFWART_MINGW} ${BRIEFWART_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and the thread library go into each program and each DLL, so a program runs from
# any folder with no mingw DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

find_program(BRIEFWART_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT BRIEFWART_WINE)
    find_program(BRIEFWART_WINE NAMES wine64 wine)
endif()
if(BRIEFWART_WINE)
    # Through a script that starts a program again when wine failed to start it.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh ${BRIEFWART_WINE})
endif()
