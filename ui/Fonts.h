// The fonts of the forms, by the names the forms were designed with; fontconfig picks the closest
// installed face (Liberation Sans for Arial, DejaVu Sans for Verdana and MS Sans Serif).
#pragma once

#include <QFont>

namespace briefwart::ui {

QFont verdana(int pixelHeight);
QFont arialBold(int pixelHeight);
QFont msSansSerif(int pixelHeight);

} // namespace briefwart::ui
