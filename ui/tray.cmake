# The tray icon and window visibility.
target_sources(briefwart_gui PRIVATE
    TrayIcon.h
    TrayIcon.cpp
    untMainTray.cpp
)
