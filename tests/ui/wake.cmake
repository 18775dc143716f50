# Waking from sleep: the watcher and the main window's round, with a private bus as the system bus.
briefwart_ui_test(wake_ui_tests WakeTest.cpp)
