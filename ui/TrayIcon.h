// The notification-area icon of the main window.
#pragma once

#include <QObject>

namespace briefwart::ui {

class TrayIcon : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

} // namespace briefwart::ui
