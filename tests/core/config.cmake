briefwart_core_test(config_tests IniStoreTest.cpp AccountListTest.cpp PasswordProtectionTest.cpp
    StoreConcurrencyTest.cpp)
# Each case starts its own private bus and secret store daemon.
briefwart_core_test(keyring_tests PasswordKeyringTest.cpp)
target_compile_definitions(keyring_tests PRIVATE BRIEFWART_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
