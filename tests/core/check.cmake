briefwart_core_test(check_tests HttpRequestTest.cpp HttpResponseTest.cpp HttpHostileTest.cpp HttpCookieTest.cpp
    HttpsTest.cpp HttpClientFixture.h
    StatusReplyTest.cpp RoundServiceTest.cpp)
