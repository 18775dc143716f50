// The program's look as it reaches the screen: font faces, the underlined labels and the images.
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "config/ConfigPlace.h"
#include "ui/Assets.h"
#include "ui/Centring.h"
#include "ui/DrawnAssets.h"
#include "ui/Fonts.h"
#include "ui/LineLabel.h"
#include "ui/exbar/TImageList.h"
#include "ui/untAdd.h"
#include "ui/untMain.h"

#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <functional>

using PixelRule = std::function<bool(QColor)>;
Q_DECLARE_METATYPE(PixelRule)

namespace {

int countPixels(const QImage& image, const PixelRule& rule)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128 && rule(c))
                ++n;
        }
    return n;
}

bool reddish(QColor c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; }
bool greenish(QColor c) { return c.green() > 120 && c.red() < 100 && c.blue() < 100; }
bool blueish(QColor c) { return c.blue() > 150 && c.red() < 90; }
bool opaque(QColor) { return true; }

// How many rows, from the first to the last, hold red ink.
int redRows(const QImage& image)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() - std::max(c.green(), c.blue()) > 80) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    return first < 0 ? 0 : last - first + 1;
}

QByteArray bytesOf(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
}

const QColor kPageBlue(0x63, 0x75, 0xD6);

} // namespace

class LookTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Debian has none of the design fonts; each name must land on its stand-in, at the design's pixel
    // height, or every text on the pages runs to another width than the layout was made for.
    void fontsResolveToTheirStandIns_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::newRow("heading") << briefwart::ui::arialBold(21) << "Liberation Sans" << 21 << true;
        QTest::newRow("body text") << briefwart::ui::verdana(13) << "DejaVu Sans" << 13 << false;
        QTest::newRow("field label") << briefwart::ui::verdana(11) << "DejaVu Sans" << 11 << false;
        QTest::newRow("dialog heading") << briefwart::ui::verdana(19) << "DejaVu Sans" << 19 << false;
        QTest::newRow("window") << briefwart::ui::msSansSerif(11) << "DejaVu Sans" << 11 << false;
    }

    void fontsResolveToTheirStandIns()
    {
        QFETCH(QFont, font);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        const QFontInfo info(font);
        QCOMPARE(info.family(), family);
        QCOMPARE(info.pixelSize(), pixels);
        QCOMPARE(info.bold(), bold);
        QVERIFY(!info.italic());
    }

    // Headings and section lines: a white line over the whole width of the bottom row, the label's
    // own text above it, and nothing of the line anywhere else.
    void lineLabelDrawsItsBottomLine_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("section line") << QSize(200, 14) << "Proxy-Server";
        QTest::newRow("separator without text") << QSize(300, 3) << "";
        QTest::newRow("heading") << QSize(470, 25) << "Willkommen!";
    }

    void lineLabelDrawsItsBottomLine()
    {
        QFETCH(QSize, size);
        QFETCH(QString, text);
        QWidget page;
        QPalette pal = page.palette();
        pal.setColor(QPalette::Window, kPageBlue);
        pal.setColor(QPalette::WindowText, Qt::white);
        page.setPalette(pal);
        page.setAutoFillBackground(true);
        page.resize(size + QSize(20, 20));
        briefwart::ui::LineLabel label(&page);
        label.setFont(briefwart::ui::verdana(11));
        label.setText(text);
        label.setGeometry(QRect(QPoint(10, 10), size));

        const QImage image = page.grab().toImage();
        const int bottom = 10 + size.height() - 1;
        for (int x = 10; x < 10 + size.width(); ++x)
            QCOMPARE(image.pixelColor(x, bottom), QColor(Qt::white));
        // Outside the label the page keeps its colour: the line is exactly as wide as the label.
        QCOMPARE(image.pixelColor(9, bottom), kPageBlue);
        QCOMPARE(image.pixelColor(10 + size.width(), bottom), kPageBlue);
        QCOMPARE(image.pixelColor(15, bottom + 1), kPageBlue);
        // The text stands in the label's top rows, in white on the page's colour.
        const QImage textArea = image.copy(10, 10, size.width(), size.height() - 1);
        const int white = countPixels(textArea, [](QColor c) { return c.lightness() > 200; });
        QCOMPARE(white > 0, !text.isEmpty());
    }

    // The seven images the menu and the pane use, told apart by what they show.
    void usedItemImagesShowTheirSubject_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<PixelRule>("rule");
        QTest::addColumn<int>("atLeast");
        QTest::newRow("0 projection screen: a chart line") << 0 << PixelRule(blueish) << 4;
        QTest::newRow("3 picture with a green pen") << 3 << PixelRule(greenish) << 6;
        QTest::newRow("4 computer with a blue screen") << 4 << PixelRule(blueish) << 40;
        QTest::newRow("7 globe with a green arrow: blue") << 7 << PixelRule(blueish) << 30;
        QTest::newRow("7 globe with a green arrow: green") << 7 << PixelRule(greenish) << 6;
        QTest::newRow("9 red cross") << 9 << PixelRule(reddish) << 30;
        QTest::newRow("13 document with a clock") << 13 << PixelRule(opaque) << 60;
    }

    void usedItemImagesShowTheirSubject()
    {
        QFETCH(int, index);
        QFETCH(PixelRule, rule);
        QFETCH(int, atLeast);
        TImageList icons(16, 16);
        briefwart::ui::fillIcons16(icons);
        const QImage image = icons.Image(index).toImage();
        QCOMPARE(image.size(), QSize(16, 16));
        QVERIFY2(countPixels(image, rule) >= atLeast, qPrintable(QString::number(countPixels(image, rule))));
    }

    // Every image of both lists is drawn (none failed to load into an empty square) and no two are the
    // same picture, so an index mix-up or a missing file shows.
    void imageListsAreFullAndDistinct_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("count");
        QTest::newRow("16 x 16") << 16 << 14;
        QTest::newRow("32 x 32") << 32 << 4;
    }

    void imageListsAreFullAndDistinct()
    {
        QFETCH(int, side);
        QFETCH(int, count);
        TImageList icons(side, side);
        if (side == 16)
            briefwart::ui::fillIcons16(icons);
        else
            briefwart::ui::fillIcons32(icons);
        QCOMPARE(icons.Count(), count);
        QSet<QByteArray> seen;
        for (int i = 0; i < count; ++i) {
            const QPixmap image = icons.Image(i);
            QCOMPARE(image.size(), QSize(side, side));
            QVERIFY2(countPixels(image.toImage(), opaque) >= side * side / 8, qPrintable(QString::number(i)));
            seen.insert(bytesOf(image));
        }
        QCOMPARE(seen.size(), count);
    }

    // Every image drawn at build time is what drawing its SVG file now gives, pixel for pixel: a stale or
    // wrongly drawn image shows here.
    void imagesDrawnAtBuildMatchTheirFiles()
    {
        QVERIFY(briefwart::ui::drawn::imageCount >= 24);
        for (std::size_t i = 0; i < briefwart::ui::drawn::imageCount; ++i) {
            const auto& drawn = briefwart::ui::drawn::images[i];
            const QString name = QString::fromLatin1(drawn.name);
            QSvgRenderer renderer(QStringLiteral(BRIEFWART_ASSETS_DIR "/") + name);
            QVERIFY2(renderer.isValid(), qPrintable(name));
            QPixmap live(drawn.width, drawn.height);
            live.fill(Qt::transparent);
            {
                QPainter painter(&live);
                painter.setRenderHint(QPainter::Antialiasing);
                renderer.render(&painter, QRectF(0, 0, drawn.width, drawn.height));
            }
            const QImage built(drawn.pixels, drawn.width, drawn.height, drawn.width * 4,
                               QImage::Format_ARGB32_Premultiplied);
            QVERIFY2(live.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) == built,
                     qPrintable(name));
        }
        // What the program shows is the drawn image.
        const QPixmap sixteen = briefwart::ui::applicationIcon().pixmap(16, 16);
        bool found = false;
        for (std::size_t i = 0; i < briefwart::ui::drawn::imageCount; ++i) {
            const auto& drawn = briefwart::ui::drawn::images[i];
            if (std::strcmp(drawn.name, "app.svg") == 0 && drawn.width == 16) {
                found = true;
                QCOMPARE(sixteen.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                         QImage(drawn.pixels, 16, 16, 64, QImage::Format_ARGB32_Premultiplied));
            }
        }
        QVERIFY(found);
    }

    void applicationIconAndPictures()
    {
        const QIcon icon = briefwart::ui::applicationIcon();
        for (int side : {16, 32, 48}) {
            const QPixmap pixmap = icon.pixmap(side, side);
            QCOMPARE(pixmap.size(), QSize(side, side));
            QVERIFY(countPixels(pixmap.toImage(), opaque) >= side * side / 2);
        }

        // The add button framed in red, with a red arrow pointing at it.
        const QPixmap add = briefwart::ui::addButtonPicture();
        QCOMPARE(add.size(), QSize(435, 125));
        QVERIFY(countPixels(add.toImage(), reddish) >= 300);

        // The preview button's grey triangle, pointing right (wider at its left than at its right): a darker
        // grey on a light button, a lighter one on a dark button.
        QSet<QByteArray> drawings;
        for (const QColor button : {QColor(0xEF, 0xEF, 0xEF), QColor(0x35, 0x35, 0x35)}) {
            const QImage play = briefwart::ui::playIcon(button).pixmap(16, 16).toImage();
            const int grey = countPixels(play, [](QColor c) {
                return qAbs(c.red() - c.green()) < 12 && qAbs(c.green() - c.blue()) < 12;
            });
            QVERIFY2(grey >= 40, qPrintable(QString::number(grey)));
            auto columnHeight = [&](int x) {
                int n = 0;
                for (int y = 0; y < play.height(); ++y)
                    n += play.pixelColor(x, y).alpha() > 128 ? 1 : 0;
                return n;
            };
            QVERIFY(columnHeight(6) > columnHeight(11));
            QVERIFY(columnHeight(11) > 0);
            // The middle of the triangle is lighter than the button when the button is dark, and darker
            // when it is light.
            const QColor middle = play.pixelColor(7, 8);
            QVERIFY2((middle.lightness() > button.lightness()) == (button.lightness() < 128),
                     qPrintable(middle.name()));
            drawings.insert(bytesOf(QPixmap::fromImage(play)));
            // Drawn at twice the size too, so that it stays sharp at scale 2.
            QCOMPARE(briefwart::ui::playIcon(button).availableSizes(), (QList<QSize>{{16, 16}, {32, 32}}));
        }
        QCOMPARE(drawings.size(), 2);
    }

    // The shared text styles as the pages carry them: face, pixel height, weight and colour of each kind
    // of text, and the white line under headings and section lines over their stretched width.
    void pageTextStyles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("underlined");
        struct Style
        {
            const char* name;
            const char* family;
            int pixels;
            bool bold;
            QColor colour; // none for a separator: it has no text
            bool underlined;
        };
        const QColor white(Qt::white);
        const QColor black(Qt::black);
        const Style styles[] = {
            {"TBXLabel3", "Liberation Sans", 21, true, white, true}, // heading
            {"TBXLabel4", "DejaVu Sans", 11, false, white, true},    // section line
            {"TBXLabel2", "DejaVu Sans", 11, false, QColor(), true}, // separator
            {"Label1", "DejaVu Sans", 11, false, white, false},      // field label
            {"Label11", "DejaVu Sans", 13, false, white, false},     // body text
            {"lblNewMails", "DejaVu Sans", 13, false, white, false}, // summary line
            {"ListBox1", "DejaVu Sans", 11, false, black, false},    // sound list
            {"Button2", "DejaVu Sans", 11, false, black, false},     // button, in the window's font
        };
        for (const Style& style : styles)
            QTest::newRow(style.name) << QString::fromLatin1(style.name) << QString::fromLatin1(style.family)
                                      << style.pixels << style.bold << style.colour << style.underlined;
    }

    void pageTextStyles()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        QFETCH(QColor, colour);
        QFETCH(bool, underlined);
        TempProgramFolder dir;
        briefwart::config::setAppDirForTesting(dir.dir());
        {
            briefwart::ui::TBriefwart window;
            window.FormCreate();
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            auto* control = window.findChild<QWidget*>(name);
            QVERIFY(control);
            const QFontInfo info(control->font());
            QCOMPARE(info.family(), family);
            QCOMPARE(info.pixelSize(), pixels);
            QCOMPARE(info.bold(), bold);
            const QPalette::ColorRole role =
                qobject_cast<QLabel*>(control) ? QPalette::WindowText : QPalette::Text;
            if (colour.isValid())
                QCOMPARE(control->palette().color(role), colour);

            // Drawn on its own page, as the page is shown.
            QWidget* page = control->parentWidget();
            page->show();
            page->raise();
            const QImage image = page->grab().toImage();
            const QRect r = control->geometry();
            int whiteInBottomRow = 0;
            for (int x = r.left(); x <= r.right(); ++x)
                whiteInBottomRow += image.pixelColor(x, r.bottom()) == QColor(Qt::white) ? 1 : 0;
            if (underlined)
                QCOMPARE(whiteInBottomRow, r.width());
            else
                QVERIFY(whiteInBottomRow < r.width());
        }
        briefwart::config::setAppDirForTesting("");
    }

    // The add-account dialog's edits keep their design height in every installed style, and still show
    // whole letters: the text reaches as far up and down as the same text drawn with room to spare.
    void dialogEditsShowWholeLetters_data()
    {
        QTest::addColumn<QString>("style");
        for (const QString& style : QStyleFactory::keys())
            QTest::newRow(qPrintable(style)) << style;
    }

    void dialogEditsShowWholeLetters()
    {
        QFETCH(QString, style);
        const QString before = QApplication::style()->name();
        QApplication::setStyle(QStyleFactory::create(style));
        {
            briefwart::ui::TfrmAdd dialog;
            dialog.setAccount("carla.berg", "Geheim1", "https://mail.example/notify.php");
            // Pure red text tells the letters from the frame and the ground in any style.
            for (QLineEdit* edit : {dialog.edUser, dialog.edURL}) {
                QPalette pal = edit->palette();
                pal.setColor(QPalette::Text, Qt::red);
                edit->setPalette(pal);
            }
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            for (QLineEdit* edit : {dialog.edUser, dialog.edURL}) {
                QCOMPARE(edit->size(), QSize(345, 21));
                const int shown = redRows(edit->grab().toImage());
                QImage free(400, 60, QImage::Format_ARGB32);
                free.fill(Qt::white);
                {
                    QPainter p(&free);
                    p.setFont(edit->font());
                    p.setPen(Qt::red);
                    p.drawText(QPoint(10, 30), edit->text());
                }
                QVERIFY2(shown > 0, qPrintable(edit->objectName()));
                QVERIFY2(shown == redRows(free), qPrintable(QStringLiteral("%1: %2 rows of %3")
                                                                .arg(edit->objectName())
                                                                .arg(shown)
                                                                .arg(redRows(free))));
            }
        }
        QApplication::setStyle(QStyleFactory::create(before));
    }

    // The frame, not the client area, is centred, at the first show only: a window the user has moved
    // stays where it was put when it is shown again (from the tray, for instance).
    void windowsAreCentredOnceWhenFirstShown()
    {
        const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        window.setFixedSize(301, 207);
        briefwart::ui::centreOnDesktopWhenFirstShown(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint offset = window.frameGeometry().center() - desktop.center();
        QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
                 qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));

        window.move(desktop.topLeft() + QPoint(10, 20));
        QTRY_COMPARE(window.frameGeometry().topLeft(), desktop.topLeft() + QPoint(10, 20));
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.frameGeometry().topLeft(), desktop.topLeft() + QPoint(10, 20));
    }
};

BRIEFWART_TEST_MAIN(LookTest)
#include "LookTest.moc"
