/*
 * Centres a window at once, then lets an event filter correct the position when the real frame
 * size is known. The first Show centres it again and ends the filter if the frame is already
 * there. Otherwise the filter waits for a Move that arrives with the frame, and centres a last
 * time.
 */
#include "ui/Centring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace briefwart::ui {

namespace {

void centreFrame(QWidget* window)
{
    // Moving a window that starts minimised makes the window manager (icewm) show it normal.
    if (window->isMinimized())
        return;
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(0, 0), window->frameGeometry().size());
    // A 400 x 300 frame in an available area of 1920 x 1040 at (0, 0) gets its top-left corner at
    // (760, 370).
    frame.moveCenter(screen->availableGeometry().center());
    // move() places the frame's top-left corner, not the client area's.
    window->move(frame.topLeft());
}

bool frameKnown(const QWidget* window) { return window->frameGeometry() != window->geometry(); }

class FrameCentring : public QObject
{
public:
    explicit FrameCentring(QWidget* window)
        : QObject(window)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            centreFrame(window);
            if (frameKnown(window))
                finish(window);
        } else if (event->type() == QEvent::Move && m_shown && frameKnown(window)) {
            // Remove the filter first: centring moves the window, and that Move must not come back
            // here.
            finish(window);
            centreFrame(window);
        }
        return false;
    }

private:
    void finish(QWidget* window)
    {
        window->removeEventFilter(this);
        // The filter is still running its own eventFilter(), so it cannot be deleted directly.
        deleteLater();
    }

    bool m_shown = false;
};

} // namespace

void centreOnDesktopWhenFirstShown(QWidget* window)
{
    centreFrame(window);
    window->installEventFilter(new FrameCentring(window));
}

} // namespace briefwart::ui
