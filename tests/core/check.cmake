briefwart_core_test(check_tests HttpRequestTest.cpp HttpResponseTest.cpp HttpHostileTest.cpp HttpCookieTest.cpp
    HttpsTest.cpp HttpClientFixture.h
    StatusReplyTest.cpp RoundServiceTest.cpp)

# Links no TLS library of its own (unlike the test support library), so the maps it reads show what the
# client opened at run time.
add_executable(tls_loading_tests TlsLoadingTest.cpp)
target_link_libraries(tls_loading_tests PRIVATE briefwart_core GTest::gtest_main Threads::Threads)
gtest_discover_tests(tls_loading_tests DISCOVERY_TIMEOUT 30)
