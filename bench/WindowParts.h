// Finds a window's components by the names the form gives them; a benchmark without one cannot run.
#pragma once

#include <QObject>
#include <QString>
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

} // namespace bench
