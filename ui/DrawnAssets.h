// The program's fixed-size images drawn from their SVG files at build time (ui/assets/Prerender.cpp), so
// that a start draws no SVG: premultiplied 32-bit ARGB pixels, exactly what drawing the file at that size
// with antialiasing on a transparent ground gives.
#pragma once

#include <cstddef>

namespace briefwart::ui::drawn {

struct Image
{
    // The file's path under ui/assets/.
    const char* name;
    int width;
    int height;
    // width * height pixels, row after row, each a native 32-bit word; aligned to 4 bytes.
    const unsigned char* pixels;
};

extern const Image images[];
extern const std::size_t imageCount;

} // namespace briefwart::ui::drawn
