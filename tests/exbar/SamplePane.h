// A pane filled like the program's main window fills it, with simple drawn icons; shared by the
// tests, the reference picture and the benchmarks.
#pragma once

#include "ui/exbar/ExBar.h"

#include <QPainter>
#include <QPixmap>

namespace exbar_sample {

// Fourteen 16 x 16 icons: a coloured disc or square with a white mark, different for each index.
inline void AddTestIcons(TImageList& icons)
{
    const QColor colors[] = {QColor(0x2E, 0x8B, 0x57), QColor(0xC0, 0x39, 0x2B), QColor(0x8E, 0x44, 0xAD),
                             QColor(0x29, 0x80, 0xB9), QColor(0xE6, 0x7E, 0x22), QColor(0x16, 0xA0, 0x85),
                             QColor(0x7F, 0x8C, 0x8D), QColor(0x27, 0xAE, 0x60), QColor(0xF3, 0x9C, 0x12),
                             QColor(0x34, 0x49, 0x5E), QColor(0xD3, 0x54, 0x00), QColor(0x1A, 0xBC, 0x9C),
                             QColor(0x9B, 0x59, 0xB6), QColor(0x2C, 0x3E, 0x50)};
    for (int i = 0; i < 14; ++i) {
        QImage image(icons.Width(), icons.Height(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(colors[i].darker(130));
        p.setBrush(colors[i]);
        if (i % 2 == 0)
            p.drawEllipse(QRectF(0.5, 0.5, icons.Width() - 1.0, icons.Height() - 1.0));
        else
            p.drawRoundedRect(QRectF(0.5, 0.5, icons.Width() - 1.0, icons.Height() - 1.0), 3, 3);
        p.setPen(QPen(Qt::white, 2.0));
        const double c = icons.Width() / 2.0;
        p.drawLine(QPointF(c - 3, c), QPointF(c + 3, c));
        if (i % 3 != 0)
            p.drawLine(QPointF(c, c - 3), QPointF(c, c + 3));
        p.end();
        icons.Add(QPixmap::fromImage(image));
    }
}

inline const QString WelcomeHelpText =
    QStringLiteral("Herzlich Willkommen im Briefwart. Hier können Sie Ihre Accounts konfigurieren und andere "
                   "Einstellungen vornehmen.");

// Builds the four groups and seven items of the main window and the welcome page's help lines.
inline TExGroup* Fill(TExBar& bar, const TImageList& icons16, const TImageList& icons32, const QImage* skin)
{
    bar.BeginUpdate();
    bar.SetSkin(skin);
    bar.SetGroupIcons(&icons32);
    bar.SetItemIcons(&icons16);
    TExGroup* welcome = bar.Groups()->AddGroup(QStringLiteral("Willkommen"), false);
    welcome->AddMenuItem(QStringLiteral("Willkommen"), QStringLiteral("Zeigt die \"Willkommen\"-Seite an"), 6,
                         8);
    welcome->AddMenuItem(QStringLiteral("Verstecken"), QStringLiteral("Versteckt den Briefwart"), 7, 9);
    TExGroup* accounts = bar.Groups()->AddGroup(QStringLiteral("Accounts"), false);
    accounts->AddMenuItem(QStringLiteral("Anzeigen"),
                          QStringLiteral("Zeigt alle zu überprüfenden Accounts an"), 1, 0);
    accounts->AddMenuItem(QStringLiteral("Hinzufügen"), QStringLiteral("Fügt einen neuen Account hinzu"), 2,
                          7);
    TExGroup* options = bar.Groups()->AddGroup(QStringLiteral("Optionen"), false);
    options->AddMenuItem(QStringLiteral("Einstellungen"), QStringLiteral("Konfiguriert den Briefwart"), 3, 4);
    options->AddMenuItem(QStringLiteral("Zeitsynchronisierung"),
                         QStringLiteral("Einstellungen zur Zeitsynchronisierung"), 4, 13);
    options->AddMenuItem(QStringLiteral("Info"), QStringLiteral("Info über Briefwart"), 5, 3);
    TExGroup* help = bar.Groups()->AddGroup(QStringLiteral("Hilfe"), false);
    bar.EndUpdate();

    bar.BeginUpdate();
    help->ClearItems();
    help->AddLine(QStringLiteral("Willkommen"), Qt::black, fsBold, true);
    help->AddLine(WelcomeHelpText, Qt::black, 0, true);
    bar.EndUpdate();
    bar.Repaint();
    return help;
}

} // namespace exbar_sample

namespace exbar_sample {

// The pane as the main window shows it (218 x 523, the program's skin), rendered to a 24-bit picture.
inline QImage RenderProgramPane()
{
    TImageList icons16(16, 16);
    TImageList icons32(32, 32);
    AddTestIcons(icons16);
    TExBar bar(nullptr);
    bar.resize(218, 523);
    Fill(bar, icons16, icons32, &ExBarProgramSkin());
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB888);
}

} // namespace exbar_sample
