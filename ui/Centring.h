// Centres a window's frame, title bar and borders included, on the desktop when it is first shown.
#pragma once

class QWidget;

namespace briefwart::ui {

// The window is centred at its first show. Where the window manager adds its frame only after mapping
// (X11), the centring is repeated once, at the first move that shows the frame; later shows and moves by
// the user are left alone.
void centreOnDesktopWhenFirstShown(QWidget* window);

} // namespace briefwart::ui
