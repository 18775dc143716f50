/*
 * Fixes the colour roles of a palette and measures the contrast of two colours from their
 * luminance.
 */
#include "ui/Colours.h"

#include <algorithm>
#include <cmath>

namespace briefwart::ui {

namespace {

// The relative luminance of an sRGB colour.
double luminance(const QColor& c)
{
    // Undoes the sRGB curve for one channel: 128 becomes about 0.216, not 0.5.
    auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

} // namespace

QPalette withFixedColours(QPalette palette, const QColor& background, const QColor& text)
{
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        palette.setColor(role, background);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText}) {
        palette.setColor(role, text);
        // Must follow the line above, which sets the role for the disabled group as well.
        palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    }
    return palette;
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Works in either argument order; black and white give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace briefwart::ui
