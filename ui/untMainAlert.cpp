#include "check/AlertSound.h"
#include "config/IniStore.h"
#include "platform/AppDir.h"
#include "ui/MpegPlayer.h"
#include "ui/untMain.h"

namespace briefwart::ui {

void TBriefwart::InitSoundPlayer() { MPEGPlayer->init(); }

void TBriefwart::PlaySoundFile(const std::string& path) { MPEGPlayer->play(path); }

void TBriefwart::RunAlert(const config::IniStore& store, bool startUpRound)
{
    // The alert's defaults are its own: without these keys it does nothing, although the settings
    // page shows both options ticked.
    if (store.readBool("aktion", "showwindow", false)) {
        // Before the entry has registered the window, showing it does nothing but take the tray icon
        // away, and there is none yet. The start-up round's result arrives after the entry has put a
        // /tray start in the tray: it must leave the window and the icon where they are.
        if (!startUpRound)
            ShowMainWindow();
        // Unlike the welcome command, the alert leaves the help group's text as it is.
        HideAllPages();
        pnlStart->setVisible(true);
        if (m_registered && !startUpRound) {
            raise();
            activateWindow();
        }
    }
    if (store.readBool("aktion", "playsound", false)) {
        const std::string path = check::alertSoundPath(
            store.readBool("aktion", "ownsound", false), store.readString("aktion", "ownsound_src", ""),
            store.readString("aktion", "listsound", "0"), platform::appDir());
        // No fallback: a missing own file plays nothing, not a list sound.
        if (check::isPlayableFile(path))
            PlaySoundFile(path);
    }
}

} // namespace briefwart::ui
