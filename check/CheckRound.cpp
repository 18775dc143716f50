#include "check/CheckRound.h"

#include "config/AccountList.h"
#include "config/IniStore.h"
#include "config/SettingsKeys.h"

#include <cstdint>
#include <utility>

namespace briefwart::check {

std::int32_t addCount(std::int32_t total, std::int32_t count) noexcept
{
    if (count < 0)
        return total;
    return count > INT32_MAX - total ? INT32_MAX : total + count;
}

RoundResult runCheckRound(const std::string& configPath, HttpClient& client)
{
    RoundResult result;
    try {
        config::IniStore store(configPath);
        const config::IniStore::Snapshot snapshot(store);
        // A file that exists but cannot be read holds accounts that the round cannot see: it fails before
        // them, instead of reporting no new mail.
        if (!store.readProblem().empty())
            return result;
        // With the proxy switched off the client goes direct again from this round on, so a change on the
        // settings page takes effect without a restart.
        if (config::readSetting(store, config::checkRound::kUseProxy))
            client.setProxy(config::readSetting(store, config::checkRound::kProxyServer),
                            config::readSetting(store, config::checkRound::kProxyPort));
        else
            client.clearProxy();
        // A count above the bound cannot describe the file's records. The records the file can hold are still
        // asked in order, as ever (in practice the first one without an address ends the round), but the
        // round goes no further than the bound and is not complete: the records counted beyond it were not
        // asked.
        std::int32_t last = -1;
        bool beyondBound = false;
        try {
            last = config::lastAccountIndex(store);
        } catch (const config::AccountCountError&) {
            last = config::kMaxAccountCount;
            beyondBound = true;
        }
        result.reachedAccounts = true;
        for (std::int32_t i = 0; i <= last; ++i) {
            const config::AccountRecord account = config::readAccount(store, i);
            // Nothing is escaped: the stored texts go out exactly as they are.
            const std::string address =
                account.url + "?action=notify2&user=" + account.user + "&pass=" + account.password;
            const std::string reply = client.get(address);
            result.rows.push_back({account.user, readStatusReply(reply)});
        }
        result.complete = !beyondBound;
    } catch (...) {
        // The first failing account ends the round; the rows before it stay in the result.
    }
    return result;
}

void CheckRound::setTimeouts(int connectMs, int readMs) { m_timeouts = Timeouts{connectMs, readMs}; }

CheckRound::Round CheckRound::prepare(std::string configPath, bool dropConnection)
{
    // The last round has returned: an interrupt() that came after its last wait is cleared here, on the
    // owner's thread, so that one coming from there while the new round starts up is not lost.
    m_client.resume();
    return [this, path = std::move(configPath), dropConnection, timeouts = m_timeouts] {
        if (timeouts) {
            m_client.setConnectTimeout(timeouts->connectMs);
            m_client.setReadTimeout(timeouts->readMs);
        }
        if (dropConnection)
            m_client.disconnect();
        RoundResult result = runCheckRound(path, m_client);
        result.interrupted = !result.complete && m_client.aborted();
        return result;
    };
}

} // namespace briefwart::check
