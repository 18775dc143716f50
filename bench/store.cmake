# Deleting the first of 200 accounts and applying the settings page, each one operation on config.ini.
add_executable(store_bench store_bench.cpp)
target_link_libraries(store_bench PRIVATE briefwart_core briefwart_test_support benchmark::benchmark)
