// Finds a window's components by the names the form gives them; a benchmark without one cannot run.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace bench {

template <typename T> T* part(const QObject& window, const char* name)
{
    T* found = window.findChild<T*>(QLatin1String(name));
    if (found == nullptr) {
        std::fprintf(stderr, "no component named %s\n", name);
        std::exit(1);
    }
    return found;
}

// One timer event, as if the timer's period had just run out.
inline void fire(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); }

} // namespace bench
