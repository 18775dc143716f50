# The readers are compiled into each target so that they carry the fuzzer's coverage instrumentation.
briefwart_fuzz_target(http_response_fuzz http_response_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/check/HttpResponse.cpp ${PROJECT_SOURCE_DIR}/check/CookieJar.cpp)
briefwart_fuzz_target(status_reply_fuzz status_reply_fuzz.cpp ${PROJECT_SOURCE_DIR}/check/StatusReply.cpp)
