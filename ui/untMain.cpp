#include "ui/untMain.h"

#include "check/CheckRound.h"
#include "platform/Foreground.h"
#include "timesync/ClockSync.h"
#include "ui/ErrorDisplay.h"
#include "ui/MpegPlayer.h"
#include "ui/RunThenApply.h"
#include "ui/TrayIcon.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

namespace briefwart::ui {

std::int32_t NewMailTotal = 0;

namespace {

// How long a close waits for a save or a deletion: a slow disk flushes a settings file within seconds, so
// only a file system that hangs, or a writers' lock that another process never gives up, reaches it.
constexpr int kStoreWaitMs = 60000;

} // namespace

TBriefwart::TBriefwart(QWidget* parent)
    : QWidget(parent)
    , m_checkRound(std::make_unique<check::CheckRound>())
    , m_clockSync(std::make_unique<timesync::ClockSync>())
    , MPEGPlayer(std::make_unique<MpegPlayer>())
{
    setObjectName(QStringLiteral("Briefwart"));

    tmrCheck = new QTimer(this);
    tmrCheck->setObjectName(QStringLiteral("tmrCheck"));
    tmrCheck->setInterval(1000);
    tmrCheck->start();

    tmrSyncTime = new QTimer(this);
    tmrSyncTime->setObjectName(QStringLiteral("tmrSyncTime"));
    // The clock is set every five minutes; the period is not a setting.
    tmrSyncTime->setInterval(300000);
    tmrSyncTime->start();

    m_storeWait = new QTimer(this);
    m_storeWait->setObjectName(QStringLiteral("m_storeWait"));
    m_storeWait->setSingleShot(true);
    m_storeWait->setInterval(kStoreWaitMs);
    connect(m_storeWait, &QTimer::timeout, this, guarded(this, &TBriefwart::StoreWaitOver));

    BuildForm();
    WireHandlers();
}

// A round or a synchronisation under way is woken and its thread waited for before the services it uses
// go; a result it posted meanwhile is dropped with this object's pending events.
TBriefwart::~TBriefwart()
{
    endJobs(this);
    m_checkRound.reset();
    m_clockSync.reset();
}

void TBriefwart::WireHandlers()
{

    connect(tmrCheck, &QTimer::timeout, this, guarded(this, &TBriefwart::tmrCheckTimer));
    connect(tmrSyncTime, &QTimer::timeout, this, guarded(this, &TBriefwart::tmrSyncTimeTimer));

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TBriefwart::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TBriefwart::Button2Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TBriefwart::Button3Click));
    connect(Button4, &QPushButton::clicked, this, guarded(this, &TBriefwart::Button4Click));
    connect(btnBrowse, &QPushButton::clicked, this, guarded(this, &TBriefwart::btnBrowseClick));
    // The time page's check box runs the proxy handler, as the form was designed.
    connect(chkProxy, &QCheckBox::clicked, this, guarded(this, &TBriefwart::chkProxyClick));
    connect(CheckBox1, &QCheckBox::clicked, this, guarded(this, &TBriefwart::chkProxyClick));
    connect(chkPlaySound, &QCheckBox::clicked, this, guarded(this, &TBriefwart::chkPlaySoundClick));

    connect(TBXItem1, &QAction::triggered, this, guarded(this, &TBriefwart::TBXItem1Click));
    connect(TBXItem2, &QAction::triggered, this, guarded(this, &TBriefwart::TBXItem2Click));
    connect(TBXItem3, &QAction::triggered, this, guarded(this, &TBriefwart::TBXItem3Click));
    connect(TBXItem4, &QAction::triggered, this, guarded(this, &TBriefwart::TBXItem4Click));
    connect(TBXItem5, &QAction::triggered, this, guarded(this, &TBriefwart::TBXItem5Click));
    connect(TBXItem6, &QAction::triggered, this, guarded(this, &TBriefwart::TBXItem6Click));
    connect(TBXItem7, &QAction::triggered, this, guarded(this, &TBriefwart::TBXItem7Click));
}

void TBriefwart::FormCreate()
{
    platform::setForegroundLockTimeout(0);
    InitSoundPlayer();
    ReadConfig();
    chkProxyClick();
    chkPlaySoundClick();
    SetupTrayIcon();
    CreateTaskPane();
    TBXItem7Click();
    // The first round runs beside the window: the window is shown without waiting for it.
    tmrCheckTimer();
}

void TBriefwart::SetSoundPlayer(std::unique_ptr<MpegPlayer> player) { MPEGPlayer = std::move(player); }

void TBriefwart::SetRegistered()
{
    m_registered = true;
    Q_EMIT registered();
}

void TBriefwart::HideAllPages()
{
    pnlStart->setVisible(false);
    pnlPrefs->setVisible(false);
    pnlAdd->setVisible(false);
    pnlAccounts->setVisible(false);
    pnlTime->setVisible(false);
    // When no shown control can take the focus, Qt leaves it on the hidden one: keys would then go on to a
    // page that nobody sees.
    if (QWidget* focused = focusWidget(); focused && !focused->isVisible())
        focused->clearFocus();
}

} // namespace briefwart::ui
