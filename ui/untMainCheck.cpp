#include "app/Text.h"
#include "app/untMain.h"
#include "check/HttpClient.h"
#include "check/StatusReply.h"
#include "config/AccountList.h"
#include "config/IniStore.h"
#include "platform/AppDir.h"

#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <cstdint>

namespace briefwart {

void TBriefwart::tmrCheckTimer()
{
    // Every error of a round ends it quietly at the failing account; the next timer event starts afresh.
    try {
        config::IniStore store(platform::configPath());
        const config::IniStore::Snapshot snapshot(store);
        // With the proxy switched off the client goes direct again from this round on, so a change on the
        // settings page takes effect without a restart.
        if (store.readBool("proxy", "useproxy", false))
            IdHTTP->setProxy(store.readString("proxy", "server", ""), store.readInteger("proxy", "port", 0));
        else
            IdHTTP->clearProxy();
        const std::int32_t count = config::accountCount(store);
        lstNewMails->clear();
        NewMailTotal = 0;
        for (std::int32_t i = 0; i <= count && count >= 0; ++i) {
            const config::AccountRecord account = config::readAccount(store, i);
            const std::string address =
                account.url + "?action=notify2&user=" + account.user + "&pass=" + account.password;
            const std::string reply = IdHTTP->get(address);
            ProcessStatusReply(reply, account.user);
        }
        lblNewMails->setText(QStringLiteral("Sie haben %1 neue E-Mails.").arg(NewMailTotal));
        if (NewMailTotal > 0) {
            ++m_alertRuns;
            RunAlert(store);
        }
    } catch (...) {
    }
}

void TBriefwart::ProcessStatusReply(const std::string& reply, const std::string& user)
{
    const check::StatusCount count = check::readStatusReply(reply);
    // The total stops at the largest 32-bit value instead of wrapping round to a negative number.
    if (count.value >= 0)
        NewMailTotal = count.value > INT32_MAX - NewMailTotal ? INT32_MAX : NewMailTotal + count.value;
    auto* row = new QTreeWidgetItem(lstNewMails);
    row->setText(0, app::fromBytes(user));
    row->setText(1, app::fromBytes(count.text));
}

} // namespace briefwart
