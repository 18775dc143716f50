briefwart_core_test(config_tests IniStoreTest.cpp AccountListTest.cpp PasswordProtectionTest.cpp
    StoreConcurrencyTest.cpp)
# Each case starts its own private bus and secret store daemon.
briefwart_core_test(keyring_tests PasswordKeyringTest.cpp)
target_compile_definitions(keyring_tests PRIVATE BRIEFWART_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
# The secret store's library is opened at its first use; each binary runs in a process of its own.
briefwart_core_test(keyring_loading_tests SecretLoadingTest.cpp MappedLibraries.h)
# A library missing under its name, and one that lacks the entry points.
briefwart_core_test(keyring_missing_tests SecretMissingTest.cpp MappedLibraries.h)
target_compile_definitions(keyring_missing_tests PRIVATE BRIEFWART_SECRET_LIBRARY="libbriefwart-absent.so.0"
    BRIEFWART_SECRET_CASE=AbsentLibraryLeavesTheKeyInTheFile)
briefwart_core_test(keyring_unbound_tests SecretMissingTest.cpp MappedLibraries.h)
target_compile_definitions(keyring_unbound_tests PRIVATE BRIEFWART_SECRET_LIBRARY="libz.so.1"
    BRIEFWART_SECRET_CASE=LibraryWithoutTheEntryPointsLeavesTheKeyInTheFile)
