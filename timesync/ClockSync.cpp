#include "timesync/ClockSync.h"

#include "config/IniStore.h"
#include "config/SettingsKeys.h"
#include "timesync/TimeConversion.h"

#include <exception>
#include <utility>

namespace briefwart::timesync {

SyncOutcome askTimeServer(const std::string& configPath, TimeClient& client)
{
    SyncOutcome outcome;
    try {
        // Server and port are read afresh on every run, so a change on the time page counts at the next.
        const config::IniStore store(configPath);
        outcome.host = config::readSetting(store, config::clockSync::kTimeServer);
        outcome.port = config::readSetting(store, config::clockSync::kTimePort);
        client.setHost(outcome.host);
        client.setPort(outcome.port);
        outcome.answer = client.exchange();
    } catch (const std::exception& e) {
        outcome.failed = true;
        outcome.error = e.what();
    } catch (...) {
        outcome.failed = true;
        outcome.error = "Unbekannter Fehler";
    }
    return outcome;
}

ClockSync::ClockSync()
    : m_setClock(platform::systemClockSetter())
{
}

ClockSync::~ClockSync()
{
    m_client.abort();
    m_worker.join();
}

void ClockSync::start(std::string configPath, Done done)
{
    const std::optional<int> timeoutMs = m_timeoutMs;
    m_worker.run([this, path = std::move(configPath), timeoutMs, done = std::move(done)] {
        if (timeoutMs)
            m_client.setTimeoutMs(*timeoutMs);
        SyncOutcome outcome = askTimeServer(path, m_client);
        // Nothing may leave the thread as an exception.
        try {
            done(std::move(outcome));
        } catch (...) {
        }
    });
}

void ClockSync::setClock(const TimeAnswer& answer) const
{
    if (answer.count == 0 || !m_setClock)
        return;
    const std::optional<platform::LocalTime> local =
        timeToSet(answer.count, answer.halfRoundTripMs, platform::utcOffsetNow());
    if (local)
        m_setClock(*local);
}

} // namespace briefwart::timesync
