briefwart_core_test(config_tests IniStoreTest.cpp AccountListTest.cpp PasswordProtectionTest.cpp
    StoreConcurrencyTest.cpp)
