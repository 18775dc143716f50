# The windows' captions and the about box as the window manager sees them, on a virtual display.
add_test(NAME e2e_window_captions
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/window_captions.sh ${BRIEFWART_PROGRAM_DIR})
set_tests_properties(e2e_window_captions PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
# Taskbar entries of both run modes and the owners of their dialogs and message boxes, on a virtual display.
add_test(NAME e2e_taskbar_entries
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/taskbar_entries.sh ${BRIEFWART_PROGRAM_DIR}
        $<TARGET_FILE:briefwart_test_no_decoder>)
set_tests_properties(e2e_taskbar_entries PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
