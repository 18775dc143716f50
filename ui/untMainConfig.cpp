/*
 * Moves settings between the INI store and the window's controls and turns them into timer states.
 * ReadConfig fills the settings and time pages at start-up and then sets both timers. The two save
 * handlers copy their controls into a page struct, hand it to runThenApply together with the
 * file's path, and touch the timers in the step that follows the write. The account list comes
 * from the same store and is read again after a deletion. Changes of the check period go through
 * SetCheckTimerPeriod, which remembers the last value in m_checkPeriod.
 */
#include "config/AccountList.h"
#include "config/IniStore.h"
#include "config/SettingsPages.h"
#include "platform/AppDir.h"
#include "timesync/TimeDefaults.h"
#include "ui/RunThenApply.h"
#include "ui/Text.h"
#include "ui/untMain.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <climits>

namespace briefwart::ui {

namespace {

// Minutes to milliseconds in 32-bit arithmetic: the product wraps like a signed 32-bit multiplication and
// its bit pattern is the timer's unsigned period, so negative or very large intervals give long periods.
std::uint32_t periodOf(std::int32_t minutes) { return static_cast<std::uint32_t>(minutes) * 60000u; }

void showApplied(QWidget* owner)
{
    QMessageBox::information(owner, QStringLiteral("Übernehmen"),
                             QStringLiteral("Die Einstellungen wurden übernommen."));
}

// The selection counts, not the current row: a list can keep a current row with nothing selected.
// The result -1 stands for no choice, and ReadConfig turns it back into an empty selection.
int selectedSoundRow(const QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

void switchTimer(QTimer* timer, bool on)
{
    // Switching on a running timer keeps its count, as switching off a stopped one does nothing.
    if (on && !timer->isActive())
        timer->start();
    else if (!on)
        timer->stop();
}

// The buttons that start an operation on the file: disabled while one runs, so that none starts meanwhile.
QList<QPushButton*> storeButtons(const TBriefwart& window)
{
    return {window.Button1, window.Button2, window.Button4};
}

} // namespace

void TBriefwart::ReadConfig()
{
    {
        const config::IniStore store(platform::configPath());
        chkProxy->setChecked(store.readBool("proxy", "useproxy", false));
        setEditBytes(edServer, store.readString("proxy", "server", ""));
        setEditBytes(edPort, std::to_string(store.readInteger("proxy", "port", 8080)));
        chkShowWindow->setChecked(store.readBool("aktion", "showwindow", true));
        chkPlaySound->setChecked(store.readBool("aktion", "playsound", true));
        radioOwnSound->setChecked(store.readBool("aktion", "ownsound", false));
        radioListSound->setChecked(!radioOwnSound->isChecked());
        setEditBytes(edOwnSound, store.readString("aktion", "ownsound_src", ""));
        const std::int32_t sound = store.readInteger("aktion", "listsound", 0);
        // The list has six rows, so 0 to 5 select a sound, while -1 or 6 leaves nothing selected.
        if (sound >= 0 && sound < ListBox1->count()) {
            ListBox1->setCurrentRow(sound);
        } else {
            ListBox1->clearSelection();
            ListBox1->setCurrentRow(-1);
        }
        setEditBytes(edInterval, store.readString("interval", "interval", "3"));
        CheckBox1->setChecked(store.readBool("time", "synctime", true));
        setEditBytes(edNTPServer, store.readString("time", "server", timesync::kDefaultTimeServer));
        setEditBytes(edNTPPort,
                     std::to_string(store.readInteger("time", "port", timesync::kDefaultTimePort)));
    }
    // The controls are filled before this conversion, so if it raises an error the text is still
    // in the field and both timers keep their previous state.
    const std::int32_t minutes = config::toIntegerStrict(editBytes(edInterval));
    SetCheckTimerPeriod(periodOf(minutes));
    switchTimer(tmrSyncTime, CheckBox1->isChecked());
}

void TBriefwart::Button2Click()
{
    // The values are copied out of the controls now; the work below uses this copy and a copied
    // path and reads no widget.
    config::PrefsPage page;
    page.useProxy = chkProxy->isChecked();
    page.proxyServer = editBytes(edServer);
    page.proxyPort = editBytes(edPort);
    page.showWindow = chkShowWindow->isChecked();
    page.playSound = chkPlaySound->isChecked();
    page.ownSound = radioOwnSound->isChecked();
    page.ownSoundSource = editBytes(edOwnSound);
    page.listSound = selectedSoundRow(ListBox1);
    page.interval = editBytes(edInterval);
    ui::runThenApply<std::int32_t>(
        this, storeButtons(*this),
        [page, path = platform::configPath()] {
            config::IniStore store(path);
            return config::applyPrefsPage(store, page);
        },
        [this](const std::int32_t& minutes) {
            // The period comes from the value applyPrefsPage returned, not from the field, which
            // may have been edited since the click.
            SetCheckTimerPeriod(periodOf(minutes));
            showApplied(this);
        });
}

void TBriefwart::Button1Click()
{
    config::TimePage page;
    page.syncTime = CheckBox1->isChecked();
    page.server = editBytes(edNTPServer);
    page.port = editBytes(edNTPPort);
    ui::runThenApply<bool>(
        this, storeButtons(*this),
        [page, path = platform::configPath()] {
            config::IniStore store(path);
            config::applyTimePage(store, page);
            return true;
        },
        [this, on = page.syncTime](const bool&) {
            // The captured state is the one that was written, even if the box has been toggled
            // since the click.
            switchTimer(tmrSyncTime, on);
            showApplied(this);
        });
}

void TBriefwart::ListAccounts()
{
    const config::IniStore store(platform::configPath());
    lstAccounts->clear();
    const std::vector<config::AccountRow> rows = config::listAccounts(store);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& row : rows)
        items.append(new QTreeWidgetItem(
            QStringList{QString::fromStdString(row.number), fromBytes(row.user), fromBytes(row.url)}));
    lstAccounts->addTopLevelItems(items);
    lstAccounts->clearSelection();
    // With no row selected after a refresh, Button4Click does nothing until the user picks one.
    lstAccounts->setCurrentItem(nullptr);
}

void TBriefwart::Button4Click()
{
    const QList<QTreeWidgetItem*> selected = lstAccounts->selectedItems();
    if (selected.size() != 1)
        return;
    // The account is named by the text of column 0, copied before the work starts, so no list item
    // is needed once ListAccounts rebuilds the list.
    ui::runThenApply<bool>(
        this, storeButtons(*this),
        [caption = selected.first()->text(0).toStdString(), path = platform::configPath()] {
            config::IniStore store(path);
            config::deleteAccount(store, caption);
            return true;
        },
        [this](const bool&) { ListAccounts(); });
}

void TBriefwart::SetCheckTimerPeriod(std::uint32_t periodMs)
{
    // m_checkPeriod starts at 1000, the interval the constructor gave the timer. Saving the page
    // with an unchanged interval therefore does not restart the count.
    if (periodMs == m_checkPeriod)
        return;
    // The uncut value is kept for the next comparison: 35792 minutes give 2147520000 ms, the timer
    // gets INT_MAX (2147483647), and this field keeps the full product.
    m_checkPeriod = periodMs;
    if (periodMs == 0) {
        tmrCheck->stop();
        return;
    }
    // QTimer takes a signed 32-bit period. A longer one (about 24.8 days and more) is cut to the longest it
    // accepts, which is what a system timer does with a period above its maximum.
    const int interval =
        periodMs > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(periodMs);
    tmrCheck->start(interval);
}

} // namespace briefwart::ui
