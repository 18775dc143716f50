briefwart_core_test(timesync_tests TimeSyncTest.cpp ClockSyncTest.cpp)

# The resolver is replaced in this program to count its calls, so it runs on its own.
briefwart_core_test(timesync_resolver_tests ResolverBypassTest.cpp)
