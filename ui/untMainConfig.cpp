#include "app/Text.h"
#include "app/untMain.h"
#include "config/AccountList.h"
#include "config/IniStore.h"
#include "platform/AppDir.h"
#include "timesync/TimeDefaults.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <climits>

namespace briefwart {

namespace {

// Minutes to milliseconds in 32-bit arithmetic: the product wraps like a signed 32-bit multiplication and
// its bit pattern is the timer's unsigned period, so negative or very large intervals give long periods.
std::uint32_t periodOf(std::int32_t minutes) { return static_cast<std::uint32_t>(minutes) * 60000u; }

void showApplied(QWidget* owner)
{
    QMessageBox::information(owner, QStringLiteral("Übernehmen"),
                             QStringLiteral("Die Einstellungen wurden übernommen."));
}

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

} // namespace

void TBriefwart::ReadConfig()
{
    {
        const config::IniStore store(platform::configPath());
        chkProxy->setChecked(store.readBool("proxy", "useproxy", false));
        app::setEditBytes(edServer, store.readString("proxy", "server", ""));
        app::setEditBytes(edPort, std::to_string(store.readInteger("proxy", "port", 8080)));
        chkShowWindow->setChecked(store.readBool("aktion", "showwindow", true));
        chkPlaySound->setChecked(store.readBool("aktion", "playsound", true));
        radioOwnSound->setChecked(store.readBool("aktion", "ownsound", false));
        radioListSound->setChecked(!radioOwnSound->isChecked());
        app::setEditBytes(edOwnSound, store.readString("aktion", "ownsound_src", ""));
        const std::int32_t sound = store.readInteger("aktion", "listsound", 0);
        if (sound >= 0 && sound < ListBox1->count()) {
            ListBox1->setCurrentRow(sound);
        } else {
            ListBox1->clearSelection();
            ListBox1->setCurrentRow(-1);
        }
        app::setEditBytes(edInterval, store.readString("interval", "interval", "3"));
        CheckBox1->setChecked(store.readBool("time", "synctime", true));
        app::setEditBytes(edNTPServer, store.readString("time", "server", timesync::kDefaultTimeServer));
        app::setEditBytes(edNTPPort,
                          std::to_string(store.readInteger("time", "port", timesync::kDefaultTimePort)));
    }
    const std::int32_t minutes = config::toIntegerStrict(app::editBytes(edInterval));
    SetCheckTimerPeriod(periodOf(minutes));
    switchTimer(tmrSyncTime, CheckBox1->isChecked());
}

void TBriefwart::Button2Click()
{
    std::int32_t minutes = 0;
    {
        config::IniStore store(platform::configPath());
        store.writeBool("proxy", "useproxy", chkProxy->isChecked());
        store.writeString("proxy", "server", app::editBytes(edServer));
        // The port is stored as typed; each reader applies the integer rule with its own default.
        store.writeString("proxy", "port", app::editBytes(edPort));
        store.writeBool("aktion", "showwindow", chkShowWindow->isChecked());
        store.writeBool("aktion", "playsound", chkPlaySound->isChecked());
        store.writeBool("aktion", "ownsound", radioOwnSound->isChecked());
        store.writeString("aktion", "ownsound_src", app::editBytes(edOwnSound));
        store.writeInteger("aktion", "listsound", selectedSoundRow(ListBox1));
        minutes = config::toIntegerStrict(app::editBytes(edInterval));
        store.writeInteger("interval", "interval", minutes);
    }
    SetCheckTimerPeriod(periodOf(minutes));
    showApplied(this);
}

void TBriefwart::Button1Click()
{
    {
        config::IniStore store(platform::configPath());
        store.writeBool("time", "synctime", CheckBox1->isChecked());
        store.writeString("time", "server", app::editBytes(edNTPServer));
        store.writeString("time", "port", app::editBytes(edNTPPort));
    }
    switchTimer(tmrSyncTime, CheckBox1->isChecked());
    showApplied(this);
}

void TBriefwart::ListAccounts()
{
    const config::IniStore store(platform::configPath());
    lstAccounts->clear();
    const std::vector<config::AccountRow> rows = config::listAccounts(store);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& row : rows)
        items.append(new QTreeWidgetItem(QStringList{QString::fromStdString(row.number),
                                                     app::fromBytes(row.user), app::fromBytes(row.url)}));
    lstAccounts->addTopLevelItems(items);
    lstAccounts->clearSelection();
    lstAccounts->setCurrentItem(nullptr);
}

void TBriefwart::Button4Click()
{
    const QList<QTreeWidgetItem*> selected = lstAccounts->selectedItems();
    if (selected.size() != 1)
        return;
    const std::string caption = selected.first()->text(0).toStdString();
    {
        config::IniStore store(platform::configPath());
        config::deleteAccount(store, caption);
    }
    ListAccounts();
}

void TBriefwart::SetCheckTimerPeriod(std::uint32_t periodMs)
{
    if (periodMs == m_checkPeriod)
        return;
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

} // namespace briefwart
