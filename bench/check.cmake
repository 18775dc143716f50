# Timing against curl: timing helpers and one curl run, shared by the benchmarks below.
add_library(bench_curl STATIC CurlRun.h CurlRun.cpp)
target_link_libraries(bench_curl PUBLIC briefwart_options)
target_include_directories(bench_curl PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# One check round of the main window over 200 accounts against a loopback keep-alive server, timed
# against curl fetching the same 200 addresses over one connection. Prints "ours/curl".
if(BRIEFWART_WIDGETS)
    add_executable(check_round_bench check_round_bench.cpp)
    target_link_libraries(check_round_bench PRIVATE briefwart_gui briefwart_test_support bench_curl)
endif()

# 200 https check requests over one kept TLS connection against curl on the same addresses over one
# connection, both trusting an authority made for the run. Prints "ours/curl".
add_executable(https_check_bench https_check_bench.cpp)
target_link_libraries(https_check_bench PRIVATE briefwart_core briefwart_test_support bench_curl)
