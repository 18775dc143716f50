briefwart_ui_test(check_round_tests CheckRoundTest.cpp)
target_compile_definitions(check_round_tests PRIVATE BRIEFWART_SOUNDS_DIR="${PROJECT_SOURCE_DIR}/audio")
