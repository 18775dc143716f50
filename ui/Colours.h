// Fixed colours that keep every text on them readable, whatever palette the desktop gives.
#pragma once

#include <QColor>
#include <QPalette>

namespace briefwart::ui {

// The button face and the window text of the classic light desktop scheme.
inline const QColor kButtonFace(0xD4, 0xD0, 0xC8);
inline const QColor kWindowText(Qt::black);

// `palette` with `background` behind the plain and the button texts, and `text` for the texts drawn on it;
// disabled texts in the classic scheme's grey. A fixed background never meets the desktop's text colour,
// which a dark scheme makes light.
QPalette withFixedColours(QPalette palette, const QColor& background, const QColor& text);

// The contrast ratio of two colours, from 1 (the same lightness) to 21 (black and white), as the
// accessibility guidelines measure it.
double contrastRatio(const QColor& a, const QColor& b);

} // namespace briefwart::ui
