# The longest pause of the window's thread while a check round or a clock synchronisation waits on the
# network. Prints one gap per case; exits with 2 when one is above 50 ms.
if(BRIEFWART_WIDGETS)
    add_executable(window_gap_bench window_gap_bench.cpp)
    target_include_directories(window_gap_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/core)
    target_link_libraries(window_gap_bench PRIVATE briefwart_gui briefwart_test_support
        briefwart_widget_test_support)
endif()
