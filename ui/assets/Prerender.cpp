// Build tool: draws SVG files at fixed sizes the way the program would draw them at run time and writes
// the pixels as a C++ source for ui/DrawnAssets.h, as a Windows icon file (PNG images, one per size), or
// one SVG file as PNG files of an icon theme.
//   briefwart_prerender OUTPUT.cpp ASSET-FOLDER NAME:SIZE [NAME:SIZE ...]
//   briefwart_prerender OUTPUT.ico ASSET-FOLDER NAME:SIDE [NAME:SIDE ...]
//   briefwart_prerender --theme THEME-FOLDER FILE.svg ICON-NAME SIDE [SIDE ...]
//     writes THEME-FOLDER/<SIDE>x<SIDE>/apps/ICON-NAME.png for each side
// SIZE is a side (a square) or WIDTHxHEIGHT.
#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// The same steps as drawing into a transparent pixmap of the raster backend.
QImage draw(QSvgRenderer& renderer, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, width, height));
    return image;
}

int writeThemeIcons(int argc, char* argv[])
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s --theme THEME-FOLDER FILE.svg ICON-NAME SIDE...\n", argv[0]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[3]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 1;
    }
    for (int i = 5; i < argc; ++i) {
        const int side = std::stoi(argv[i]);
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(side);
        const QString file = folder + u'/' + QString::fromLocal8Bit(argv[4]) + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !draw(renderer, side, side).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

struct Item
{
    std::string name;
    int width = 0;
    int height = 0;
};

std::optional<Item> parseItem(const std::string& item)
{
    const auto colon = item.rfind(':');
    if (colon == std::string::npos)
        return std::nullopt;
    Item parsed{item.substr(0, colon)};
    const std::string size = item.substr(colon + 1);
    const auto x = size.find('x');
    try {
        parsed.width = std::stoi(size.substr(0, x));
        parsed.height = x == std::string::npos ? parsed.width : std::stoi(size.substr(x + 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (parsed.width <= 0 || parsed.height <= 0)
        return std::nullopt;
    return parsed;
}

// The icon file: a directory of entries, then each image as PNG (Windows reads PNG entries of any size).
bool writeIcon(const char* path, const std::vector<QImage>& images)
{
    std::vector<QByteArray> pngs;
    for (const QImage& image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image.width() > 256 || image.height() > 256 ||
            !image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG"))
            return false;
        pngs.push_back(png);
    }
    std::string out;
    const auto put16 = [&out](unsigned value) {
        out += static_cast<char>(value & 0xff);
        out += static_cast<char>((value >> 8) & 0xff);
    };
    const auto put32 = [&](std::uint32_t value) {
        put16(value & 0xffff);
        put16(value >> 16);
    };
    put16(0);
    put16(1);
    put16(static_cast<unsigned>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // 256 is written as 0.
        out += static_cast<char>(images[i].width() & 0xff);
        out += static_cast<char>(images[i].height() & 0xff);
        out += '\0';
        out += '\0';
        put16(1);
        put16(32);
        put32(static_cast<std::uint32_t>(pngs[i].size()));
        put32(offset);
        offset += static_cast<std::uint32_t>(pngs[i].size());
    }
    for (const QByteArray& png : pngs)
        out.append(png.constData(), static_cast<std::size_t>(png.size()));
    std::ofstream file(path, std::ios::binary);
    file << out;
    file.close();
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--theme") == 0)
        return writeThemeIcons(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp|OUTPUT.ico ASSET-FOLDER NAME:SIZE...\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    const bool icon = output.size() > 4 && output.compare(output.size() - 4, 4, ".ico") == 0;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    std::string body;
    std::string table;
    std::vector<QImage> iconImages;
    for (int i = 3; i < argc; ++i) {
        const std::optional<Item> item = parseItem(argv[i]);
        if (!item) {
            std::fprintf(stderr, "not NAME:SIZE: %s\n", argv[i]);
            return 2;
        }
        const std::string& name = item->name;
        QSvgRenderer renderer(folder + u'/' + QString::fromStdString(name));
        if (!renderer.isValid()) {
            std::fprintf(stderr, "cannot read %s\n", name.c_str());
            return 1;
        }
        const QImage image = draw(renderer, item->width, item->height);
        if (icon) {
            iconImages.push_back(image);
            continue;
        }
        const std::string array = "pixels" + std::to_string(i - 3);
        body += "alignas(4) const unsigned char " + array + "[] = {";
        const auto* bytes = image.constBits();
        for (qsizetype b = 0; b < image.sizeInBytes(); ++b) {
            if (b % 24 == 0)
                body += "\n   ";
            body += ' ' + std::to_string(bytes[b]) + ',';
        }
        body += "\n};\n";
        table += "    {\"" + name + "\", " + std::to_string(item->width) + ", " +
                 std::to_string(item->height) + ", " + array + "},\n";
    }
    if (icon) {
        if (writeIcon(argv[1], iconImages))
            return 0;
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[1]);
    out << "// Generated by briefwart_prerender; do not edit.\n#include \"ui/DrawnAssets.h\"\n\n"
        << "namespace briefwart::ui::drawn {\n\nnamespace {\n\n"
        << body << "\n} // namespace\n\nconst Image images[] = {\n"
        << table << "};\nconst std::size_t imageCount = " << (argc - 3)
        << ";\n\n} // namespace briefwart::ui::drawn\n";
    out.close();
    return out ? 0 : 1;
}
