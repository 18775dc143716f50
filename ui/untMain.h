// TBriefwart: the main window with all its components, and the handlers that the subsystems supply.
#pragma once

#include "config/AccountList.h"
#include "ui/ErrorDisplay.h"
#include "ui/exbar/TImageList.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QFileDialog;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;

namespace briefwart::config {
class IniStore;
}
namespace briefwart::check {
class CheckRound;
struct RoundResult;
struct RoundRow;
} // namespace briefwart::check
namespace briefwart::timesync {
class ClockSync;
struct SyncOutcome;
} // namespace briefwart::timesync
class TExBar;
class TExGroup;

namespace briefwart::ui {

class DesktopNotification;
class MpegPlayer;
class TrayIcon;

// Process-wide sum of the non-negative counts of the last check round; written on the window's thread.
extern std::int32_t NewMailTotal;

class TBriefwart : public QWidget
{
    Q_OBJECT

public:
    // Creates every component with its designed state; both timers run with their initial periods.
    // The start-up sequence is FormCreate, which the caller runs.
    explicit TBriefwart(QWidget* parent = nullptr);
    ~TBriefwart() override;

    // The nine start-up steps in order; the first step that raises ends the sequence and the error goes
    // to the caller.
    void FormCreate();
    // The entry calls this once the creation handler has returned: the application then has this as its
    // main window.
    void SetRegistered();

    // The services the window works with, for whoever sets them up before the window runs: their time-outs,
    // the clock setter, the player and its output. They are not components of the form, so no name finds
    // them.
    check::CheckRound* CheckRoundService() const { return m_checkRound.get(); }
    timesync::ClockSync* ClockSyncService() const { return m_clockSync.get(); }
    MpegPlayer* SoundPlayer() const { return MPEGPlayer.get(); }
    void SetSoundPlayer(std::unique_ptr<MpegPlayer> player);
    // The check timer's period as the interval setting gives it; QTimer cuts a period above INT_MAX, so the
    // timer alone cannot show it.
    std::uint32_t CheckPeriod() const { return m_checkPeriod; }

    // The entry's step after FormCreate, before the message loop.
    void CreateAboutBox();
    // The /tray start: called by the entry after FormCreate, before the message loop. Without a tray host the
    // window waits hidden for one, up to m_trayHostWait.
    void StartInTray();
    // The wake watcher's handler: starts a round at once after the machine woke or the network came back,
    // unless the check timer is stopped.
    void ResumeCheck();

    // Reached on their own where the window's controls cannot show what they do. A start-up reads the pages
    // (ReadConfig is its third step) and then starts a round, which asks the servers of the accounts; no
    // interval in minutes gives some periods; the alert raises the player's error to its caller, whose guard
    // (the round's) drops it.
    void ReadConfig();
    // Check timer period in milliseconds as the 32-bit product gives it: 0 stops the timer, the same
    // period changes nothing, another one restarts the count.
    void SetCheckTimerPeriod(std::uint32_t periodMs);
    // The alert of a round started before the window was registered (the start-up round) only switches
    // to the welcome page: it neither shows the window nor touches the tray icon.
    void RunAlert(const config::IniStore& store, bool startUpRound = false);

Q_SIGNALS:
    // What happened, for whoever watches the window.
    void registered();
    void roundStarted();
    // A check round's result has been applied (rows, summary, alert); an interrupted round reports too.
    void roundApplied();
    void alertStarted();
    void syncStarted();
    // A clock synchronisation's outcome has been applied: the clock set, or the error box answered.
    void syncApplied();
    // A save of a settings page, a deletion of an account or a fresh listing of the accounts after a change
    // of config.ini has been applied, or its error shown.
    void storeJobApplied();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Set once the creation handler has returned: the application then has this as its main window.
    bool m_registered = false;

    // --- pages and their controls (built in ui/untMainForm.cpp) ---
    QWidget* pnlStart = nullptr;
    QWidget* pnlAccounts = nullptr;
    QWidget* pnlAdd = nullptr;
    QWidget* pnlPrefs = nullptr;
    QWidget* pnlTime = nullptr;

    QLabel* lblNewMails = nullptr;
    QTreeWidget* lstNewMails = nullptr;
    QLabel* imgMailIcon = nullptr;
    QTreeWidget* lstAccounts = nullptr;
    QPushButton* Button4 = nullptr;

    QCheckBox* chkProxy = nullptr;
    QLineEdit* edServer = nullptr;
    QLineEdit* edPort = nullptr;
    QCheckBox* chkShowWindow = nullptr;
    QCheckBox* chkPlaySound = nullptr;
    QRadioButton* radioOwnSound = nullptr;
    QLineEdit* edOwnSound = nullptr;
    QPushButton* btnBrowse = nullptr;
    QRadioButton* radioListSound = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* Button3 = nullptr;
    QLineEdit* edInterval = nullptr;
    QPushButton* Button2 = nullptr;

    QCheckBox* CheckBox1 = nullptr;
    QLineEdit* edNTPServer = nullptr;
    QLineEdit* edNTPPort = nullptr;
    QPushButton* Button1 = nullptr;

    QWidget* TBXDock1 = nullptr;
    QMenuBar* TBXToolbar1 = nullptr;
    QAction* TBXItem1 = nullptr; // Accounts / Anzeigen
    QAction* TBXItem2 = nullptr; // Accounts / Hinzufügen
    QAction* TBXItem3 = nullptr; // Optionen / Info
    QAction* TBXItem4 = nullptr; // Optionen / Zeitsynchronisierung
    QAction* TBXItem5 = nullptr; // Optionen / Einstellungen
    QAction* TBXItem6 = nullptr; // Willkommen / Verstecken
    QAction* TBXItem7 = nullptr; // Willkommen / Willkommen

    TImageList Icons16{16, 16};
    TImageList Icons32{32, 32};
    QImage imgRes1;
    QFileDialog* openWAV = nullptr;

    // --- non-visual components ---
    QTimer* tmrCheck = nullptr;
    QTimer* tmrSyncTime = nullptr;
    // The check round and the clock synchronisation: each round and each exchange runs on a thread of its
    // own (runThenApply); the services keep the HTTP client and the Time-protocol client between them.
    std::unique_ptr<check::CheckRound> m_checkRound;
    std::unique_ptr<timesync::ClockSync> m_clockSync;
    std::unique_ptr<MpegPlayer> MPEGPlayer;
    ui::TrayIcon* TrayIcon = nullptr;

    // Task pane, created by start-up step 7; the "Hilfe" group receives the page help.
    TExBar* ExBar = nullptr;
    TExGroup* m_helpGroup = nullptr;

    // --- settings and accounts (ui/untMainConfig.cpp) ---
    void Button2Click();
    void Button1Click();
    void ListAccounts();
    void Button4Click();
    // Fills lstAccounts and keeps the rows as listed, which a deletion names. With keepSelection the selected
    // row stays selected when its record is listed under its number again, and the list keeps its place.
    void ShowAccountRows(std::vector<config::AccountRow> rows, bool keepSelection = false);
    void ShowAccountRows(std::shared_ptr<const std::vector<config::AccountRow>> rows, bool keepSelection);
    // While the accounts page is shown, a change of config.ini on disk lists the accounts afresh.
    void WatchConfigFile();
    void RefreshAccounts();
    // The rows as listed. The list's items show their texts from here, so they share it.
    std::shared_ptr<const std::vector<config::AccountRow>> m_accountRows;
    QFileSystemWatcher* m_configWatcher = nullptr;
    // The saves and deletions under way on their threads. Closing the window while one runs waits for it,
    // with the window at work as before: the window ends once the last has been applied or its failure
    // shown, or when m_storeWait runs out first, after a box that says so.
    int m_storeJobs = 0;
    bool m_closeWaiting = false;
    QTimer* m_storeWait = nullptr;
    // The buttons that start an operation on the file: disabled while one runs, so that none starts
    // meanwhile.
    QList<QPushButton*> StoreButtons() const;
    void StoreJobStarted();
    void StoreJobEnded();
    void StoreWaitOver();
    QTimer* m_refreshTimer = nullptr;
    bool m_refreshRunning = false;
    bool m_refreshAgain = false;
    // Counts the fillings of lstAccounts, so that a reading taken before the last filling is not applied.
    unsigned m_listGeneration = 0;
    std::uint32_t m_checkPeriod = 1000;

    // --- check round (ui/untMainCheck.cpp) ---
    // Starts a round unless one runs; its result comes back to ApplyRound.
    void tmrCheckTimer();
    // Drops the kept connection and starts a round at once; one under way is ended first, and the new one
    // follows it.
    void CheckNow();
    // One answered account: adds its count to NewMailTotal and appends its row.
    void ProcessStatusReply(const check::RoundRow& row);
    bool m_roundRunning = false;

    // --- sound, alert (ui/untMainAlert.cpp), tray (ui/untMainTray.cpp) ---
    void InitSoundPlayer();
    void PlaySoundFile(const std::string& path);
    void SetupTrayIcon();
    // Every way back withdraws the desktop notification at once, except the alert's (fromAlert), which
    // decides once it sees whether the window came forward.
    void ShowMainWindow(bool fromAlert = false);
    void HideMainWindow();
    void TrayIconClick();
    void TBXItem6Click();
    // A tray host came or went while the window may be in the tray: the wait for one starts or ends.
    void TrayHostsChanged();
    // No tray host came while the window was in the tray: it comes back minimised.
    void TrayHostWaitOver();
    QTimer* m_trayHostWait = nullptr;
    // The desktop notification's default action: shows the window, with the server's activation token.
    void ShowFromNotification(const QString& activationToken);
    // After the alert: the desktop notification with the summary line, unless the window came forward.
    void NotifyUnlessForward();
    void NotifyIfBehind(const QString& summary);
    // The window is back in front of the user: a notification still up would show an old count.
    void WithdrawNotification();
    ui::DesktopNotification* m_notification = nullptr;
    // The tray icon component, created with its designed settings on first use.
    ui::TrayIcon* m_trayIcon();

    // --- pages, menu, task pane, settings page behaviour (ui/untMainForm.cpp) ---
    void BuildForm();
    void CreateTaskPane();
    // Puts the five pages right of a task pane paneWidth wide, below the menu, and lays each out.
    void PlacePages(int paneWidth);
    void ItemClick(QObject* sender, int navItemId);
    void UpdateHelp(const QString& title, const QString& text);
    void TBXItem1Click();
    void TBXItem2Click();
    void TBXItem3Click();
    void TBXItem4Click();
    void TBXItem5Click();
    void TBXItem7Click();
    void chkProxyClick();
    void chkPlaySoundClick();
    void btnBrowseClick();
    void Button3Click();
    QWidget* m_aboutBox = nullptr;

    // --- clock synchronisation (ui/untMainTime.cpp) ---
    // Starts a synchronisation unless one runs; its outcome comes back to ApplySync.
    void tmrSyncTimeTimer();
    bool m_syncRunning = false;
    // A server that stays unreachable fails every run: one error box at a time.
    SingleErrorBox m_syncErrors;

    void HideAllPages();
    void WireHandlers();
    // Ends the program: the tray icon goes, the window too, and the message loop ends.
    void EndProgram();
    void StartRound(bool dropConnection);
    void ApplyRound(const check::RoundResult& result, bool startUpRound);
    void ApplySync(const timesync::SyncOutcome& outcome);
    // A round asked for while one ran: it starts when that one has reported.
    bool m_roundAgain = false;
};

} // namespace briefwart::ui
