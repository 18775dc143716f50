// Images compiled into the program: the application icon, the menu and task pane images, page pictures.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class TImageList;

namespace briefwart::ui {

// An envelope on a blue ground: window, tray, about box and welcome page.
QIcon applicationIcon();

// Fills a 16 x 16 list with the fourteen menu and task pane images, in their index order.
void fillIcons16(TImageList& list);
// Fills a 32 x 32 list with the four group images.
void fillIcons32(TImageList& list);

// The grey play triangle of the sound preview button, for a button of that colour: darker grey on a light
// button, lighter grey on a dark one.
QIcon playIcon(const QColor& button);
// The add-account page's picture: the web-mail page's add button framed in red, with a red arrow. It holds
// text: drawn at run time with the desktop's fonts where the program can draw SVG, else at build time
// (ui/AddPictureAtRunTime.cpp or ui/AddPictureAtBuildTime.cpp).
QPixmap addButtonPicture();
inline constexpr int kAddPictureWidth = 435;
inline constexpr int kAddPictureHeight = 125;

// An image drawn at build time (ui/DrawnAssets.h); a null pixmap when the build drew none of that name
// and size.
QPixmap drawnAtBuild(const char* name, int width, int height);

} // namespace briefwart::ui
