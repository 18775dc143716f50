# One check round of the main window over 200 accounts against a loopback keep-alive server, timed
# against curl fetching the same 200 addresses over one connection. Prints "ours/curl".
if(BRIEFWART_WIDGETS)
    add_executable(check_round_bench check_round_bench.cpp)
    target_link_libraries(check_round_bench PRIVATE briefwart_gui briefwart_test_support)
endif()
