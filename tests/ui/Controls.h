// Reaches a window's components by the names the form gives them, failing the test where one is missing.
#pragma once

#include "TimerEvent.h"

#include <QObject>
#include <QString>
#include <QTest>
#include <stdexcept>
#include <string>

// The child of window named name; a missing child (a renamed or lost component) fails the test.
template <typename T> T* control(const QObject& window, const char* name)
{
    if (T* found = window.findChild<T*>(QLatin1String(name)))
        return found;
    const std::string message = std::string("no component named ") + name;
    QTest::qFail(message.c_str(), __FILE__, __LINE__);
    // Nothing after the missing component could be checked.
    throw std::runtime_error(message);
}
