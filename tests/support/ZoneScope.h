// The time zone in force for one test: TZ where the C library follows it, and the previous zone back
// afterwards. Windows takes the zone from the system's settings, which no test may change: there a zone is
// applied only when it is what the system has already (UTC on a machine set to UTC).
#pragma once

#include <optional>
#include <string>

class ZoneScope
{
public:
    explicit ZoneScope(const char* zone);
    ~ZoneScope();
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

    // Whether the zone asked for is the one in force now.
    bool applied() const { return m_applied; }

private:
    std::optional<std::string> m_old;
    bool m_applied = false;
};
