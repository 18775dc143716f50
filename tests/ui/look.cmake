briefwart_ui_test(look_ui_tests LookTest.cpp)
