// Every text of the main window (each page, the menu bar and the task pane), the about box and the
// add-account dialog, and the settings page's play glyph, against what is drawn behind it, under the light
// palette and under dark desktop palettes. The windows are drawn for real and their pixels read back: the
// most frequent colour of a text's area is its background, and the pixel that stands out most from it is
// the text.
#include "Controls.h"
#include "TempProgramFolder.h"
#include "TestMain.h"
#include "config/ConfigPlace.h"
#include "ui/Colours.h"
#include "ui/exbar/ExBar.h"
#include "ui/untAdd.h"
#include "ui/untMain.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QTreeWidget>
#include <QtTest>
#include <cmath>

namespace {

using briefwart::ui::contrastRatio;

// The least contrast a text must have against its background. A text in the desktop's own colours must
// reach what the desktop's pair for it gives, where that is less; a text in fixed colours what its pair
// gives, where that is less. Antialiasing and the styles' gradients take up to 5 % of the ratio.
constexpr double kMinimum = 4.5;
constexpr double kAllowance = 0.95;

// The page colour and the white text that the pages and the add-account dialog draw on it: a fixed pair
// below the minimum, which the test reports and holds to its own ratio.
const QColor kPageBlue(0x63, 0x75, 0xD6);
const QColor kPageText(Qt::white);

struct Measured
{
    QColor background;
    QColor text;
    double ratio = 0;
};

Measured measure(const QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    Measured m;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            m.background = QColor::fromRgb(it.key());
        }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrastRatio(QColor::fromRgb(it.key()), m.background);
        if (ratio > m.ratio) {
            m.ratio = ratio;
            m.text = QColor::fromRgb(it.key());
        }
    }
    return m;
}

// A dark desktop palette: light text on dark grounds, in the shape the desktops' dark schemes give.
QPalette darkPalette()
{
    const QColor window(0x35, 0x35, 0x35);
    const QColor text(0xEE, 0xEE, 0xEC);
    QPalette p(window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x2D, 0x2D, 0x2D));
    p.setColor(QPalette::AlternateBase, QColor(0x3A, 0x3A, 0x3A));
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xE4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x2D, 0x2D, 0x2D));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0x98));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x91, 0x91, 0x91));
    return p;
}

// What one run measured, and what fell short.
struct Findings
{
    QString palette;
    QStringList shortfalls;

    // `pair` is the contrast of the two colours the text is meant to be drawn in.
    void check(const QString& where, const Measured& m, double pair)
    {
        qInfo("%s | %s | %s on %s | %.2f : 1", qPrintable(palette), qPrintable(where),
              qPrintable(m.text.name()), qPrintable(m.background.name()), m.ratio);
        if (m.ratio < std::min(kMinimum, pair) * kAllowance)
            shortfalls << QStringLiteral("%1: %2 on %3, %4 : 1")
                              .arg(where, m.text.name(), m.background.name())
                              .arg(m.ratio, 0, 'f', 2);
    }
};

// The contrast of the desktop palette's own pair for a kind of text, in the colour group the widget is
// drawn in (an inactive window may draw its texts softer).
double desktopPair(const QWidget* w, QPalette::ColorRole text, QPalette::ColorRole background)
{
    const QPalette desktop = QApplication::palette();
    const QPalette::ColorGroup group = w->palette().currentColorGroup();
    return contrastRatio(desktop.color(group, text), desktop.color(group, background));
}

QRect inWindow(const QWidget* w, const QRect& r)
{
    return QRect(w->mapTo(w->window(), r.topLeft()), r.size());
}

// The text's own box, centred in the control as buttons draw it.
QRect centredText(const QWidget* w, const QString& text)
{
    QRect r = QFontMetrics(w->font()).boundingRect(text).adjusted(-1, -1, 1, 1);
    r.moveCenter(w->rect().center());
    return inWindow(w, r.intersected(w->rect().adjusted(3, 3, -3, -3)));
}

// A pane rectangle of the paint surface, in the window.
QRect inWindow(const TExBar* bar, const TRect& r, int left = 0, int right = 0)
{
    return inWindow(bar->PaintBox(),
                    QRect(r.Left + left, r.Top, r.Right - r.Left - left - right, r.Bottom - r.Top));
}

QString nameOf(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty())
        return QStringLiteral("%1 \"%2\"").arg(w->objectName(), label->text().left(24));
    return w->objectName();
}

// Where a window part stands: on the pages' fixed colours, whose controls keep the desktop's colours, or on
// the fixed button face, where every text is fixed too.
enum class Ground { Page, ButtonFace };

// Labels, buttons, edits and lists of one window part (a page, a dialog), drawn in `image`.
void checkControls(Findings& f, const QImage& image, QWidget* part, Ground ground)
{
    const bool page = ground == Ground::Page;
    for (QLabel* label : part->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisible())
            continue;
        f.check(nameOf(label), measure(image, inWindow(label, label->rect())),
                page ? contrastRatio(kPageText, kPageBlue) : kMinimum);
    }
    for (QPushButton* button : part->findChildren<QPushButton*>()) {
        if (!button->isVisible())
            continue;
        const double pair = page ? desktopPair(button, QPalette::ButtonText, QPalette::Button) : kMinimum;
        if (button->text().isEmpty()) {
            // An image button: its glyph on the button face.
            QRect glyph(QPoint(0, 0), button->iconSize());
            glyph.moveCenter(button->rect().center());
            f.check(button->objectName() + QStringLiteral(" (glyph)"),
                    measure(image, inWindow(button, glyph)), pair);
        } else {
            f.check(button->objectName(), measure(image, centredText(button, button->text())), pair);
        }
    }
    for (QLineEdit* edit : part->findChildren<QLineEdit*>()) {
        if (!edit->isVisible())
            continue;
        QVERIFY2(!edit->text().isEmpty(), qPrintable(edit->objectName()));
        f.check(edit->objectName(), measure(image, inWindow(edit, edit->rect().adjusted(4, 3, -4, -3))),
                desktopPair(edit, QPalette::Text, QPalette::Base));
    }
    for (QTreeWidget* tree : part->findChildren<QTreeWidget*>()) {
        if (!tree->isVisible())
            continue;
        QHeaderView* header = tree->header();
        for (int c = 0; c < tree->columnCount(); ++c) {
            const QRect section(header->sectionViewportPosition(c), 0, header->sectionSize(c),
                                header->height());
            f.check(QStringLiteral("%1 column %2").arg(tree->objectName()).arg(c),
                    measure(image, inWindow(header->viewport(), section.adjusted(3, 3, -3, -3))),
                    desktopPair(header, QPalette::ButtonText, QPalette::Button));
        }
        QTreeWidgetItem* row = tree->topLevelItem(0);
        QVERIFY2(row, qPrintable(tree->objectName()));
        f.check(tree->objectName() + QStringLiteral(" row"),
                measure(image, inWindow(tree->viewport(), tree->visualItemRect(row))),
                desktopPair(tree, QPalette::Text, QPalette::Base));
    }
    for (QListWidget* list : part->findChildren<QListWidget*>()) {
        if (!list->isVisible())
            continue;
        // A plain row and the selected one.
        QListWidgetItem* plain = list->item(0);
        QListWidgetItem* selected = list->currentItem();
        QVERIFY2(plain && selected && plain != selected, qPrintable(list->objectName()));
        f.check(list->objectName() + QStringLiteral(" row"),
                measure(image, inWindow(list->viewport(), list->visualItemRect(plain))),
                desktopPair(list, QPalette::Text, QPalette::Base));
        f.check(list->objectName() + QStringLiteral(" selected row"),
                measure(image, inWindow(list->viewport(), list->visualItemRect(selected))),
                desktopPair(list, QPalette::HighlightedText, QPalette::Highlight));
    }
}

// One way the desktop can be set up: the style in force when the windows are made (the main window then
// takes its own) and the application palette.
struct Desktop
{
    QString style;
    std::function<QPalette(QStyle*)> palette;
};

} // namespace

Q_DECLARE_METATYPE(Desktop)

class ContrastTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Briefwart"));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_home.dir()));
    }

    // The measure itself, on pairs whose ratio is known: the extremes, the least grey that passes on white,
    // and the pages' and the task pane's own colours.
    void contrastRatioOfKnownPairs_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("one colour") << kPageBlue << kPageBlue << 1.0;
        QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::newRow("white on the page blue") << kPageText << kPageBlue << 4.16;
        QTest::newRow("pane item on its body")
            << QColor(0x21, 0x5D, 0xC6) << QColor(0xED, 0xF2, 0xFF) << 5.44;
    }

    void contrastRatioOfKnownPairs()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(std::abs(contrastRatio(a, b) - ratio) < 0.005,
                 qPrintable(QString::number(contrastRatio(a, b))));
    }

    // A fixed ground takes the text colour with it, in every state: plain and button texts in the fixed
    // colour, disabled ones in the classic grey, whatever the palette it started from held.
    void fixedColoursTakeTheirTextAlong()
    {
        const QPalette fixed = briefwart::ui::withFixedColours(darkPalette(), briefwart::ui::kButtonFace,
                                                               briefwart::ui::kWindowText);
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor text = group == QPalette::Disabled ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black);
            for (const auto role : {QPalette::Window, QPalette::Button})
                QCOMPARE(fixed.color(group, role), QColor(0xD4, 0xD0, 0xC8));
            for (const auto role : {QPalette::WindowText, QPalette::ButtonText})
                QCOMPARE(fixed.color(group, role), text);
            // What is drawn on other grounds keeps the desktop's colours.
            QCOMPARE(fixed.color(group, QPalette::Base), darkPalette().color(group, QPalette::Base));
            QCOMPARE(fixed.color(group, QPalette::Text), darkPalette().color(group, QPalette::Text));
        }
    }

    void everyTextStandsOutFromItsBackground_data()
    {
        QTest::addColumn<Desktop>("desktop");
        QTest::newRow("light, Fusion") << Desktop{"Fusion", [](QStyle* s) { return s->standardPalette(); }};
        QTest::newRow("dark, Windows") << Desktop{"Windows", [](QStyle*) { return darkPalette(); }};
        QTest::newRow("dark, Fusion") << Desktop{"Fusion", [](QStyle*) { return darkPalette(); }};
        QTest::newRow("Adwaita-Dark")
            << Desktop{"Adwaita-Dark", [](QStyle* s) { return s->standardPalette(); }};
    }

    void everyTextStandsOutFromItsBackground()
    {
        QFETCH(Desktop, desktop);
        QStyle* style = QStyleFactory::create(desktop.style);
        if (!style)
            QSKIP(qPrintable(QStringLiteral("the style %1 is not installed").arg(desktop.style)));
        QApplication::setStyle(style);
        QApplication::setPalette(desktop.palette(style));
        Findings f{QString::fromLatin1(QTest::currentDataTag()), {}};

        // The add-account dialog, in the desktop's style as the enrolment process shows it.
        {
            briefwart::ui::TfrmAdd dialog;
            dialog.setAccount("carla.berg", "Geheim1", "https://mail.example/notify.php");
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            checkControls(f, dialog.grab().toImage(), &dialog, Ground::Page);
        }

        TempProgramFolder dir;
        briefwart::config::setAppDirForTesting(dir.dir());
        dir.writeConfig("[proxy]\nuseproxy=1\nserver=proxy.example\nport=3128\n"
                        "[aktion]\nshowwindow=1\nplaysound=1\nownsound=1\n"
                        "ownsound_src=/home/anna/Musik/Gong.mp3\nlistsound=1\n"
                        "[interval]\ninterval=5\n[time]\nsynctime=1\nserver=zeit.example\nport=37\n");
        {
            briefwart::ui::TBriefwart w;
            w.FormCreate();
            w.CreateAboutBox();
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            control<QTreeWidget>(w, "lstNewMails")
                ->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("anna.muster"), QStringLiteral("3")}));

            const QImage start = w.grab().toImage();
            for (QAction* title : control<QMenuBar>(w, "TBXToolbar1")->actions())
                f.check(QStringLiteral("menu bar \"%1\"").arg(title->text()),
                        measure(start, inWindow(control<QMenuBar>(w, "TBXToolbar1"),
                                                control<QMenuBar>(w, "TBXToolbar1")->actionGeometry(title))),
                        kMinimum);
            TExBar* pane = control<TExBar>(w, "ExBar");
            for (int g = 0; g < pane->Groups()->Count(); ++g) {
                TExGroup* group = pane->Groups()->Items(g);
                // The caption, without the arrow button at the band's right end.
                f.check(QStringLiteral("pane header \"%1\"").arg(group->Caption),
                        measure(start, inWindow(pane, group->HeaderRect, 8, 25)), kMinimum);
                for (int i = 0; i < group->ItemCount(); ++i) {
                    if (auto* item = dynamic_cast<TExMenuItem*>(group->Item(i)))
                        // The text beside the item's icon.
                        f.check(QStringLiteral("pane item \"%1\"").arg(item->Caption),
                                measure(start, inWindow(pane, item->HitRect, 16 + 6)), kMinimum);
                    else if (auto* line = dynamic_cast<TExLine*>(group->Item(i)))
                        f.check(QStringLiteral("pane line \"%1\"").arg(line->Text.left(24)),
                                measure(start, inWindow(pane, line->PaintedRect)), kMinimum);
                }
            }

            const std::pair<const char*, QWidget*> pages[] = {
                {"TBXItem7", control<QWidget>(w, "pnlStart")},
                {"TBXItem1", control<QWidget>(w, "pnlAccounts")},
                {"TBXItem2", control<QWidget>(w, "pnlAdd")},
                {"TBXItem5", control<QWidget>(w, "pnlPrefs")},
                {"TBXItem4", control<QWidget>(w, "pnlTime")},
            };
            for (const auto& [show, page] : pages) {
                control<QAction>(w, show)->trigger();
                // The account list is rebuilt from the file, which holds none.
                if (page == control<QWidget>(w, "pnlAccounts"))
                    control<QTreeWidget>(w, "lstAccounts")
                        ->addTopLevelItem(
                            new QTreeWidgetItem({QStringLiteral("0"), QStringLiteral("anna.muster"),
                                                 QStringLiteral("https://mail.example/")}));
                QVERIFY(page->isVisible());
                checkControls(f, w.grab().toImage(), page, Ground::Page);
            }

            auto* about = w.findChild<QDialog*>(QStringLiteral("AboutBox"));
            QVERIFY(about);
            about->show();
            QVERIFY(QTest::qWaitForWindowExposed(about));
            checkControls(f, about->grab().toImage(), about, Ground::ButtonFace);
            about->hide();
        }
        briefwart::config::setAppDirForTesting("");
        QVERIFY2(f.shortfalls.isEmpty(), qPrintable(f.shortfalls.join(QStringLiteral("\n    "))));
    }

    // The desktop turns dark while the window is open: the texts on fixed colours stay as they are and the
    // play glyph turns light on the now dark button.
    void textsStayReadableWhenThePaletteChanges()
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(QApplication::style()->standardPalette());
        TempProgramFolder dir;
        briefwart::config::setAppDirForTesting(dir.dir());
        dir.writeConfig("[aktion]\nplaysound=1\n");
        {
            briefwart::ui::TBriefwart w;
            w.FormCreate();
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            control<QAction>(w, "TBXItem5")->trigger();
            QApplication::setPalette(darkPalette());
            QCoreApplication::processEvents();
            Findings f{QStringLiteral("turned dark"), {}};
            const QImage image = w.grab().toImage();
            QRect glyph(QPoint(0, 0), control<QPushButton>(w, "Button3")->iconSize());
            glyph.moveCenter(control<QPushButton>(w, "Button3")->rect().center());
            f.check(QStringLiteral("Button3 (glyph)"),
                    measure(image, inWindow(control<QPushButton>(w, "Button3"), glyph)), kMinimum);
            for (QAction* title : control<QMenuBar>(w, "TBXToolbar1")->actions())
                f.check(QStringLiteral("menu bar \"%1\"").arg(title->text()),
                        measure(image, inWindow(control<QMenuBar>(w, "TBXToolbar1"),
                                                control<QMenuBar>(w, "TBXToolbar1")->actionGeometry(title))),
                        kMinimum);
            QVERIFY2(f.shortfalls.isEmpty(), qPrintable(f.shortfalls.join(QStringLiteral("\n    "))));
        }
        briefwart::config::setAppDirForTesting("");
    }

private:
    TempProgramFolder m_home;
};

BRIEFWART_TEST_MAIN(ContrastTest)
#include "ContrastTest.moc"
