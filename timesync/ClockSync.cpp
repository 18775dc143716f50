/*
 * Runs one time server exchange from freshly read settings and turns its exceptions into a result
 * the caller can inspect. The owner calls prepare, runs the returned function on a thread of its
 * choice, then passes a received answer to setClock; the exchange itself leaves the clock alone.
 */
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
        // Stored in the outcome before the exchange, so a failed look-up or connection still
        // reports the server asked.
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

ClockSync::Exchange ClockSync::prepare(std::string configPath)
{
    // Cleared here and not in the returned function, so an interrupt between preparing and running
    // still ends that exchange.
    m_client.resume();
    return [this, path = std::move(configPath), timeoutMs = m_timeoutMs] {
        if (timeoutMs)
            m_client.setTimeoutMs(*timeoutMs);
        return askTimeServer(path, m_client);
    };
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
