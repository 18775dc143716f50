# The alert sound on a real sound server, and the tray on a real desktop.
add_test(NAME e2e_sound_alert
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/sound_alert.sh ${BRIEFWART_PROGRAM_DIR})
set_tests_properties(e2e_sound_alert PROPERTIES TIMEOUT 60 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)

add_test(NAME e2e_tray_start
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tray_start.sh ${BRIEFWART_PROGRAM_DIR})
set_tests_properties(e2e_tray_start PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
