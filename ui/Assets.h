// Images compiled into the program.
#pragma once

#include <QIcon>

namespace briefwart::ui {

QIcon applicationIcon();

} // namespace briefwart::ui
