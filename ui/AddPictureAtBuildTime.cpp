#include "ui/Assets.h"

namespace briefwart::ui {

// Drawn by the build machine with its fonts, for a build without an SVG renderer.
QPixmap addButtonPicture() { return drawnAtBuild("add.svg", kAddPictureWidth, kAddPictureHeight); }

} // namespace briefwart::ui
