#include "config/AccountList.h"
#include "config/ConfigPlace.h"
#include "config/IniStore.h"
#include "config/PasswordProtection.h"
#include "config/SettingsKeys.h"
#include "config/SettingsPages.h"
#include "ui/RunThenApply.h"
#include "ui/Text.h"
#include "ui/untMain.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <climits>
#include <memory>
#include <utility>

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

// A row of the account list that shows its record from the rows as listed: making one turns no bytes into
// text, and only the rows that are painted or asked for are ever decoded. A list of many accounts is filled
// at once that way.
class AccountItem final : public QTreeWidgetItem
{
public:
    AccountItem(std::shared_ptr<const std::vector<config::AccountRow>> rows, std::size_t at)
        : m_rows(std::move(rows))
        , m_at(at)
    {
    }

    QVariant data(int column, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QTreeWidgetItem::data(column, role);
        const config::AccountRow& row = (*m_rows)[m_at];
        switch (column) {
        case 0:
            return QString::fromStdString(row.number);
        case 1:
            return fromBytes(row.user);
        case 2:
            return fromBytes(row.url);
        default:
            return {};
        }
    }

private:
    // Shared with the window and the other rows: the records stay as long as a row shows one.
    std::shared_ptr<const std::vector<config::AccountRow>> m_rows;
    std::size_t m_at;
};

// The rows of the account list; none when count is above the bound of the records, and then problem says so
// as for a file that cannot be read.
std::vector<config::AccountRow> listedAccounts(const config::IniStore& store, std::string& problem)
{
    try {
        return config::listAccounts(store);
    } catch (const config::AccountCountError& e) {
        problem = config::unreadableText(store.path(), e.what());
        return {};
    }
}

} // namespace

void TBriefwart::ReadConfig()
{
    std::string problem;
    {
        const config::IniStore store(config::configPath());
        // One reading of the file for every key below.
        const config::IniStore::Snapshot snapshot(store);
        problem = store.readProblem();
        chkProxy->setChecked(config::readSetting(store, config::settingsPage::kUseProxy));
        setEditBytes(edServer, config::readSetting(store, config::settingsPage::kProxyServer));
        setEditBytes(edPort, std::to_string(config::readSetting(store, config::settingsPage::kProxyPort)));
        chkShowWindow->setChecked(config::readSetting(store, config::settingsPage::kShowWindow));
        chkPlaySound->setChecked(config::readSetting(store, config::settingsPage::kPlaySound));
        radioOwnSound->setChecked(config::readSetting(store, config::settingsPage::kOwnSound));
        radioListSound->setChecked(!radioOwnSound->isChecked());
        setEditBytes(edOwnSound, config::readSetting(store, config::settingsPage::kOwnSoundSource));
        const std::int32_t sound = config::readSetting(store, config::settingsPage::kListSound);
        if (sound >= 0 && sound < ListBox1->count()) {
            ListBox1->setCurrentRow(sound);
        } else {
            ListBox1->clearSelection();
            ListBox1->setCurrentRow(-1);
        }
        setEditBytes(edInterval, config::readSetting(store, config::settingsPage::kCheckInterval));
        CheckBox1->setChecked(config::readSetting(store, config::timePage::kSyncTime));
        setEditBytes(edNTPServer, config::readSetting(store, config::timePage::kTimeServer));
        setEditBytes(edNTPPort, std::to_string(config::readSetting(store, config::timePage::kTimePort)));
    }
    // A file that exists but cannot be read leaves the pages at their defaults. The user hears of it once,
    // when the window is up, and the start-up goes on.
    if (!problem.empty())
        QTimer::singleShot(0, this, [message = QString::fromStdString(problem)] { showError(message); });
    const std::int32_t minutes = config::toIntegerStrict(editBytes(edInterval));
    SetCheckTimerPeriod(periodOf(minutes));
    switchTimer(tmrSyncTime, CheckBox1->isChecked());
}

void TBriefwart::Button2Click()
{
    // The user acts: a keyring unlock refused earlier may be asked for again by the next round.
    config::allowUnlockPrompt();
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
        this,
        [page, path = config::configPath()] {
            config::IniStore store(path);
            return config::applyPrefsPage(store, page);
        },
        [this](const std::int32_t& minutes) {
            SetCheckTimerPeriod(periodOf(minutes));
            // A close waits for the apply: the user asked to end, and only a failure is worth a box then.
            if (!m_closeWaiting)
                showApplied(this);
        },
        {.buttons = StoreButtons(), .wake = {}, .done = [this] { StoreJobEnded(); }});
    StoreJobStarted();
}

void TBriefwart::Button1Click()
{
    config::allowUnlockPrompt();
    config::TimePage page;
    page.syncTime = CheckBox1->isChecked();
    page.server = editBytes(edNTPServer);
    page.port = editBytes(edNTPPort);
    ui::runThenApply<bool>(
        this,
        [page, path = config::configPath()] {
            config::IniStore store(path);
            config::applyTimePage(store, page);
            return true;
        },
        [this, on = page.syncTime](const bool&) {
            switchTimer(tmrSyncTime, on);
            if (!m_closeWaiting)
                showApplied(this);
        },
        {.buttons = StoreButtons(), .wake = {}, .done = [this] { StoreJobEnded(); }});
    StoreJobStarted();
}

void TBriefwart::ListAccounts()
{
    const config::IniStore store(config::configPath());
    const config::IniStore::Snapshot snapshot(store);
    std::string problem;
    ShowAccountRows(listedAccounts(store, problem));
    WatchConfigFile();
    // The page is shown first, empty; then the user hears why.
    if (!problem.empty())
        QTimer::singleShot(0, this, [message = QString::fromStdString(problem)] { showError(message); });
}

void TBriefwart::ShowAccountRows(std::vector<config::AccountRow> rows, bool keepSelection)
{
    ShowAccountRows(std::make_shared<const std::vector<config::AccountRow>>(std::move(rows)), keepSelection);
}

void TBriefwart::ShowAccountRows(std::shared_ptr<const std::vector<config::AccountRow>> rows,
                                 bool keepSelection)
{
    ++m_listGeneration;
    int keptRow = -1;
    const QList<QTreeWidgetItem*> selected = lstAccounts->selectedItems();
    if (keepSelection && selected.size() == 1 && m_accountRows) {
        const auto at = static_cast<std::size_t>(lstAccounts->indexOfTopLevelItem(selected.first()));
        if (at < rows->size() && at < m_accountRows->size() && (*rows)[at] == (*m_accountRows)[at])
            keptRow = static_cast<int>(at);
    }
    const int scrolled = lstAccounts->verticalScrollBar()->value();
    lstAccounts->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows->size()));
    for (std::size_t at = 0; at < rows->size(); ++at)
        items.append(new AccountItem(rows, at));
    // One insertion for all rows: the list lays itself out once.
    lstAccounts->addTopLevelItems(items);
    m_accountRows = std::move(rows);
    lstAccounts->clearSelection();
    lstAccounts->setCurrentItem(nullptr);
    if (keepSelection) {
        lstAccounts->verticalScrollBar()->setValue(scrolled);
        if (keptRow >= 0)
            lstAccounts->topLevelItem(keptRow)->setSelected(true);
    }
}

void TBriefwart::WatchConfigFile()
{
    const QString file = QString::fromStdString(config::configPath());
    if (!m_configWatcher) {
        m_configWatcher = new QFileSystemWatcher(this);
        m_configWatcher->setObjectName(QStringLiteral("m_configWatcher"));
        m_refreshTimer = new QTimer(this);
        m_refreshTimer->setObjectName(QStringLiteral("m_refreshTimer"));
        // A write is a rename over the file, an editor may write in place, and one change can come as
        // several signals: they are gathered into one reading.
        m_refreshTimer->setSingleShot(true);
        m_refreshTimer->setInterval(100);
        connect(m_refreshTimer, &QTimer::timeout, this, &TBriefwart::RefreshAccounts);
        const auto changed = [this] {
            if (!pnlAccounts->isHidden())
                m_refreshTimer->start();
            WatchConfigFile();
        };
        connect(m_configWatcher, &QFileSystemWatcher::directoryChanged, this, changed);
        connect(m_configWatcher, &QFileSystemWatcher::fileChanged, this, changed);
        m_configWatcher->addPath(QFileInfo(file).absolutePath());
    }
    // The watch on the file ends when the file is replaced: it is taken up again for the new one.
    if (!m_configWatcher->files().contains(file) && QFileInfo(file).isFile())
        m_configWatcher->addPath(file);
}

void TBriefwart::RefreshAccounts()
{
    if (pnlAccounts->isHidden())
        return;
    if (m_refreshRunning) {
        m_refreshAgain = true;
        return;
    }
    m_refreshRunning = true;
    // A large file takes a while to read: the reading runs beside the window.
    struct Listed
    {
        std::shared_ptr<const std::vector<config::AccountRow>> rows;
        std::string problem;
    };
    runThenApply<Listed>(
        this,
        [path = config::configPath()] {
            const config::IniStore store(path);
            const config::IniStore::Snapshot snapshot(store);
            Listed listed;
            listed.rows = std::make_shared<const std::vector<config::AccountRow>>(
                listedAccounts(store, listed.problem));
            return listed;
        },
        [this, generation = m_listGeneration](const Listed& listed) {
            m_refreshRunning = false;
            // A delete or a listing that filled the list meanwhile has read the file after this reading.
            if (generation == m_listGeneration && !pnlAccounts->isHidden() &&
                (!m_accountRows || *listed.rows != *m_accountRows)) {
                ShowAccountRows(listed.rows, true);
                // Told when the rows go: a list that was empty already is not told again at every change.
                if (!listed.problem.empty())
                    QTimer::singleShot(
                        0, this, [message = QString::fromStdString(listed.problem)] { showError(message); });
            }
            if (std::exchange(m_refreshAgain, false))
                RefreshAccounts();
        },
        {.buttons = {}, .wake = {}, .done = [this] { Q_EMIT storeJobApplied(); }});
}

void TBriefwart::Button4Click()
{
    const QList<QTreeWidgetItem*> selected = lstAccounts->selectedItems();
    if (selected.size() != 1)
        return;
    const auto at = static_cast<std::size_t>(lstAccounts->indexOfTopLevelItem(selected.first()));
    if (!m_accountRows || at >= m_accountRows->size())
        return;
    runThenApply<config::DeleteResult>(
        this,
        [listed = (*m_accountRows)[at], path = config::configPath()] {
            config::IniStore store(path);
            return config::deleteAccount(store, listed);
        },
        [this](const config::DeleteResult& result) {
            ShowAccountRows(result.rows);
            // Another process changed the records since the list was taken: nothing was deleted.
            if (!result.deleted)
                QMessageBox::information(
                    this, QStringLiteral("Account löschen"),
                    QStringLiteral(
                        "Die Liste der Accounts hat sich geändert. Bitte wählen Sie den Account erneut."));
        },
        {.buttons = StoreButtons(), .wake = {}, .done = [this] { StoreJobEnded(); }});
    StoreJobStarted();
}

QList<QPushButton*> TBriefwart::StoreButtons() const { return {Button1, Button2, Button4}; }

void TBriefwart::StoreJobStarted() { ++m_storeJobs; }

void TBriefwart::StoreJobEnded()
{
    --m_storeJobs;
    Q_EMIT storeJobApplied();
    if (m_closeWaiting && m_storeJobs == 0)
        EndProgram();
}

void TBriefwart::StoreWaitOver()
{
    if (!m_closeWaiting || m_storeJobs == 0)
        return;
    // A job that finishes while the box is open ends the program at once; otherwise it ends after the box.
    showError("In " + QString::fromStdString(config::configPath()) +
              " konnte nicht rechtzeitig geschrieben werden. Die letzte Änderung ist möglicherweise nicht "
              "gespeichert");
    EndProgram();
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
