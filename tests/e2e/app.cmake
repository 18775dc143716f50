add_test(NAME e2e_app_start
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app_start.sh ${BRIEFWART_PROGRAM_DIR})
set_tests_properties(e2e_app_start PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
# A wake announced on a private system bus starts a round in the built program at once.
add_test(NAME e2e_wake_start
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wake_start.sh ${BRIEFWART_PROGRAM_DIR})
set_tests_properties(e2e_wake_start PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
add_test(NAME e2e_window_first
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/window_first.sh ${BRIEFWART_PROGRAM_DIR})
set_tests_properties(e2e_window_first PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
