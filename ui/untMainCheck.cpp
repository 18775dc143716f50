#include "check/CheckRound.h"
#include "config/ConfigPlace.h"
#include "config/IniStore.h"
#include "ui/RunThenApply.h"
#include "ui/Text.h"
#include "ui/TrayIcon.h"
#include "ui/untMain.h"

#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace briefwart::ui {

void TBriefwart::tmrCheckTimer()
{
    // Rounds never overlap: a timer event while one runs starts nothing.
    if (!m_roundRunning)
        StartRound(false);
}

void TBriefwart::CheckNow()
{
    if (m_roundRunning) {
        // The round under way may wait on a kept connection whose peer vanished unseen (during sleep,
        // with the network gone): it ends at once, and the fresh round follows it.
        m_roundAgain = true;
        m_checkRound->interrupt();
    } else
        StartRound(true);
}

void TBriefwart::StartRound(bool dropConnection)
{
    m_roundRunning = true;
    Q_EMIT roundStarted();
    // The round that starts before the entry has taken this window as its main window is the start-up
    // round; its alert keeps the start-up rule however late its result comes.
    const bool startUpRound = !m_registered;
    runThenApply<check::RoundResult>(
        this, m_checkRound->prepare(config::configPath(), dropConnection),
        [this, startUpRound](const check::RoundResult& result) { ApplyRound(result, startUpRound); },
        {.buttons = {}, .wake = [round = m_checkRound.get()] { round->interrupt(); }, .done = {}});
}

void TBriefwart::ApplyRound(const check::RoundResult& result, bool startUpRound)
{
    m_roundRunning = false;
    // Every error of a round ends it quietly; the next timer event starts afresh. An interrupted round
    // changes nothing on the page: the round that replaces it follows at once.
    try {
        if (result.reachedAccounts && !result.interrupted) {
            // The round's rows replace the old ones in one go: the list never shows empty in between.
            lstNewMails->clear();
            NewMailTotal = 0;
            for (const check::RoundRow& row : result.rows)
                ProcessStatusReply(row);
        }
        if (result.complete) {
            lblNewMails->setText(QStringLiteral("Sie haben %1 neue E-Mails.").arg(NewMailTotal));
            // The icon's tooltip says what the last completed round found.
            m_trayIcon()->setToolTip(QStringLiteral("Briefwart\n") + lblNewMails->text());
            if (NewMailTotal > 0) {
                Q_EMIT alertStarted();
                const config::IniStore store(config::configPath());
                RunAlert(store, startUpRound);
            }
        }
    } catch (...) {
    }
    Q_EMIT roundApplied();
    if (m_roundAgain) {
        m_roundAgain = false;
        StartRound(true);
    }
}

void TBriefwart::ProcessStatusReply(const check::RoundRow& row)
{
    NewMailTotal = check::addCount(NewMailTotal, row.count.value);
    auto* item = new QTreeWidgetItem(lstNewMails);
    item->setText(0, fromBytes(row.user));
    item->setText(1, fromBytes(row.count.text));
}

void TBriefwart::ResumeCheck()
{
    // With the check timer stopped (interval 0) the user wants no rounds but the start-up one.
    if (tmrCheck->isActive())
        CheckNow();
}

} // namespace briefwart::ui
