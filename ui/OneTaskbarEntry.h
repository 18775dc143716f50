// One taskbar entry per process, named by the application title: dialogs and message boxes stand above
// their owner and get no entry of their own.
#pragma once

#include <QWidget>
#include <optional>

namespace briefwart::ui {

// From now on every dialog and message box the application shows gets no taskbar entry of its own.
void keepDialogsOffTheTaskbar();

// The window that holds the taskbar entry of a process whose only window is a dialog: titled with the
// application title and showing the application's icon, one pixel large and frameless, at the centre of the
// desktop where the dialog, which stands above it, covers it. Closing it closes its dialogs.
class TaskbarOwner : public QWidget
{
    Q_OBJECT

public:
    TaskbarOwner();

    // Whether the window system names a process's taskbar entry after such an owner (X11, Windows). A
    // Wayland compositor lists every toplevel of its own, the owner too, and leaves dialogs on its list.
    static bool wanted();
    // Tests decide the answer above; std::nullopt asks the window system again.
    static void setWantedForTesting(std::optional<bool> wanted);

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace briefwart::ui
