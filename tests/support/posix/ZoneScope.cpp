/*
 * Sets TZ for the object's lifetime, then restores it, with tzset making the C library reread it.
 */
#include "ZoneScope.h"

#include <cstdlib>
#include <ctime>

ZoneScope::ZoneScope(const char* zone)
{
    if (const char* old = std::getenv("TZ"))
        m_old = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
    m_applied = true;
}

ZoneScope::~ZoneScope()
{
    // No saved value means TZ was unset, which differs from empty.
    if (m_old)
        ::setenv("TZ", m_old->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
