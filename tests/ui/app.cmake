briefwart_ui_test(app_ui_tests StartupTest.cpp)
