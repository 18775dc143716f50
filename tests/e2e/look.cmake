# The windows' captions and the about box as the window manager sees them, on a virtual display.
add_test(NAME e2e_window_captions
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/window_captions.sh ${BRIEFWART_PROGRAM_DIR})
set_tests_properties(e2e_window_captions PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
