# Linkwart and the enrolment start of Briefwart as built programs, copied into temporary program folders.
add_executable(enrol_e2e_tests LinkwartTest.cpp RecordedStart.h RecordedStart.cpp)
set_target_properties(enrol_e2e_tests PROPERTIES AUTOMOC ON)
target_link_libraries(enrol_e2e_tests PRIVATE briefwart_test_support Qt6::Core Qt6::Test)
target_compile_definitions(enrol_e2e_tests PRIVATE BRIEFWART_PROGRAM_DIR="${BRIEFWART_PROGRAM_DIR}")
add_dependencies(enrol_e2e_tests Linkwart Briefwart)
add_test(NAME enrol_e2e_tests COMMAND enrol_e2e_tests)
# The enrolment seals passwords: no session bus, so the desktop's own keyring stays out of reach.
set_tests_properties(enrol_e2e_tests PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=unix:path=${CMAKE_CURRENT_BINARY_DIR}/no-bus" TIMEOUT 120)
# The link opened through the installed desktop entries on a virtual display, the dialog confirmed.
add_test(NAME e2e_enrol_link
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/enrol_link.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(e2e_enrol_link PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
# Both install ways into temporary folders: the entries they write, the folders they refuse, the undoing.
add_test(NAME e2e_enrol_install
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/enrol_install.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(e2e_enrol_install PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
# tools/run.sh --demo on a virtual display: the demo service's accounts enrolled and shown in the window.
add_test(NAME e2e_demo_run
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/demo_run.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(e2e_demo_run PROPERTIES TIMEOUT 400 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
# The demo web-mail service against the HTTP client, the status reply reader, Linkwart and the payload
# functions.
add_executable(demo_service_tests DemoServiceTest.cpp RecordedStart.h RecordedStart.cpp)
set_target_properties(demo_service_tests PROPERTIES AUTOMOC ON)
target_link_libraries(demo_service_tests PRIVATE briefwart_test_support Qt6::Core Qt6::Test)
target_compile_definitions(demo_service_tests PRIVATE BRIEFWART_PROGRAM_DIR="${BRIEFWART_PROGRAM_DIR}"
    BRIEFWART_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(demo_service_tests Linkwart)
add_test(NAME demo_service_tests COMMAND demo_service_tests)
set_tests_properties(demo_service_tests PROPERTIES TIMEOUT 180)
# A password with a line break, enrolled with the keyboard on a virtual display and then checked on loopback.
add_test(NAME e2e_enrol_password_cut
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/enrol_password_cut.sh ${BRIEFWART_PROGRAM_DIR})
set_tests_properties(e2e_enrol_password_cut PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
