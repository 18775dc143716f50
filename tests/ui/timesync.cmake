# Clock synchronisation on the real main window; the loopback Time-protocol server lives with the core tests.
briefwart_ui_test(timesync_ui_tests TimeSyncUiTest.cpp)
