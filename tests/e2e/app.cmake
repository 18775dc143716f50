add_test(NAME e2e_app_start
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app_start.sh ${BRIEFWART_PROGRAM_DIR})
set_tests_properties(e2e_app_start PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
