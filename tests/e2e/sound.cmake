# The alert sound on a real sound server, and the tray on a real desktop.
# The probe plays sounds through the real player from a script of steps, and can keep its main thread
# busy meanwhile.
add_executable(briefwart_sound_probe SoundProbe.cpp)
target_link_libraries(briefwart_sound_probe PRIVATE briefwart_gui)

add_test(NAME e2e_sound_alert
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/sound_alert.sh ${BRIEFWART_PROGRAM_DIR}
        $<TARGET_FILE:briefwart_sound_probe>)
set_tests_properties(e2e_sound_alert PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)

add_test(NAME e2e_tray_start
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tray_start.sh ${BRIEFWART_PROGRAM_DIR})
set_tests_properties(e2e_tray_start PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
