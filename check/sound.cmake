# The sound player, its sounds and the new-mail alert.
target_sources(briefwart_core PRIVATE
    AlertSound.h
    AlertSound.cpp
)

if(BRIEFWART_WIDGETS)
    target_sources(briefwart_gui PRIVATE
        MpegPlayer.h
        MpegPlayer.cpp
    )
    # Only the decoder's declarations are used: the library itself is opened at run time.
    find_path(BRIEFWART_MPG123_INCLUDE mpg123.h PATH_SUFFIXES ${CMAKE_LIBRARY_ARCHITECTURE} REQUIRED)
    target_include_directories(briefwart_gui PRIVATE ${BRIEFWART_MPG123_INCLUDE})
endif()

# The six list sounds go into the program folder with the programs.
file(GLOB BRIEFWART_SOUNDS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/audio/*.mp3)
set(BRIEFWART_SOUND_COPIES)
foreach(sound IN LISTS BRIEFWART_SOUNDS)
    get_filename_component(name ${sound} NAME)
    add_custom_command(OUTPUT ${BRIEFWART_PROGRAM_DIR}/audio/${name}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${BRIEFWART_PROGRAM_DIR}/audio
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${sound} ${BRIEFWART_PROGRAM_DIR}/audio/${name}
        DEPENDS ${sound}
        VERBATIM)
    list(APPEND BRIEFWART_SOUND_COPIES ${BRIEFWART_PROGRAM_DIR}/audio/${name})
endforeach()
add_custom_target(briefwart_sounds ALL DEPENDS ${BRIEFWART_SOUND_COPIES})
