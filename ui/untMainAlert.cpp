#include "check/AlertSound.h"
#include "config/ConfigPlace.h"
#include "config/IniStore.h"
#include "config/SettingsKeys.h"
#include "ui/DesktopNotification.h"
#include "ui/ErrorDisplay.h"
#include "ui/MpegPlayer.h"
#include "ui/untMain.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace briefwart::ui {

namespace {

// How long the window manager or compositor gets to bring the window forward before the alert looks.
constexpr int kForwardCheckMs = 1500;

} // namespace

void TBriefwart::InitSoundPlayer() { MPEGPlayer->init(); }

void TBriefwart::PlaySoundFile(const std::string& path) { MPEGPlayer->play(path); }

void TBriefwart::RunAlert(const config::IniStore& store, bool startUpRound)
{
    // The alert's defaults are its own: without these keys it does nothing, although the settings
    // page shows both options ticked.
    if (config::readSetting(store, config::alert::kShowWindow)) {
        // Before the entry has registered the window, showing it does nothing but take the tray icon
        // away, and there is none yet. The start-up round's result arrives after the entry has put a
        // /tray start in the tray: it must leave the window and the icon where they are.
        if (!startUpRound)
            ShowMainWindow(true);
        // Unlike the welcome command, the alert leaves the help group's text as it is.
        HideAllPages();
        pnlStart->setVisible(true);
        if (m_registered && !startUpRound) {
            raise();
            activateWindow();
        }
        NotifyUnlessForward();
    }
    if (config::readSetting(store, config::alert::kPlaySound)) {
        const std::string path =
            check::alertSoundPath(config::readSetting(store, config::alert::kOwnSound),
                                  config::readSetting(store, config::alert::kOwnSoundSource),
                                  config::readSetting(store, config::alert::kListSound), config::appDir());
        // No fallback: a missing own file plays nothing, not a list sound.
        if (check::isPlayableFile(path))
            PlaySoundFile(path);
    }
}

void TBriefwart::NotifyUnlessForward()
{
    // The window manager or compositor answers the raise in its own time: a window that is still not the
    // active window a moment later stayed behind (in the tray by the start-up rule, refused by Wayland or by
    // focus-stealing prevention), and the desktop notification says what the round found.
    const QString summary = lblNewMails->text();
    QTimer::singleShot(kForwardCheckMs, this,
                       [this, summary] { runGuarded([&] { NotifyIfBehind(summary); }); });
}

void TBriefwart::NotifyIfBehind(const QString& summary)
{
    // A window that came forward needs no notification, and the one an earlier round sent is out of date.
    if (isActiveWindow()) {
        WithdrawNotification();
        return;
    }
    if (m_notification == nullptr) {
        m_notification = new DesktopNotification(this);
        connect(m_notification, &DesktopNotification::activated, this,
                [this](const QString& token) { runGuarded([&] { ShowFromNotification(token); }); });
    }
    m_notification->show(QStringLiteral("Briefwart"), summary, QApplication::windowIcon());
}

void TBriefwart::WithdrawNotification()
{
    if (m_notification != nullptr)
        m_notification->close();
}

} // namespace briefwart::ui
