#include "ui/OneTaskbarEntry.h"

#include "platform/TaskbarExclusion.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QScreen>
#include <QWindow>

namespace briefwart::ui {

namespace {

std::optional<bool> g_ownerWantedForTesting;

// Marks each dialog window just before it is mapped: Qt sends the show event before it maps the native
// window, and the window manager may drop the mark whenever the window is hidden, so every show marks it.
class DialogTaskbarFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->windowType() == Qt::Dialog)
                platform::keepOffTheTaskbar(widget->windowHandle());
        }
        return false;
    }
};

} // namespace

void keepDialogsOffTheTaskbar()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    qApp->installEventFilter(new DialogTaskbarFilter(qApp));
}

TaskbarOwner::TaskbarOwner()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("taskbarOwner"));
    setWindowTitle(QGuiApplication::applicationDisplayName());
    setWindowIcon(QApplication::windowIcon());
    setAccessibleName(windowTitle());
    setFixedSize(1, 1);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center());
}

bool TaskbarOwner::wanted()
{
    if (g_ownerWantedForTesting)
        return *g_ownerWantedForTesting;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("windows");
}

void TaskbarOwner::setWantedForTesting(std::optional<bool> wanted) { g_ownerWantedForTesting = wanted; }

void TaskbarOwner::closeEvent(QCloseEvent* event)
{
    // Closing the taskbar entry closes the dialog, as its close box would; the dialog's end ends the process.
    event->ignore();
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        dialog->close();
}

} // namespace briefwart::ui
