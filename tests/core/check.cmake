briefwart_core_test(check_tests HttpRequestTest.cpp HttpResponseTest.cpp HttpHostileTest.cpp HttpCookieTest.cpp
    StatusReplyTest.cpp RoundServiceTest.cpp)
