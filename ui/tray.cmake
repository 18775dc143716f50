target_sources(briefwart_gui PRIVATE
    TrayIcon.h
    untMainTray.cpp
)
