#include "ui/untAbout.h"

#include "ui/Assets.h"
#include "ui/Centring.h"
#include "ui/Colours.h"
#include "ui/Fonts.h"

#include <QLabel>
#include <QPushButton>

namespace briefwart::ui {

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Info"));
    setFixedSize(273, 167);
    setFont(ui::msSansSerif(11));
    // The classic button face with the classic black texts on it: the box keeps its look, and its texts stay
    // readable, whatever the desktop's palette is.
    setPalette(ui::withFixedColours(palette(), ui::kButtonFace, ui::kWindowText));
    setAutoFillBackground(true);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 257, 113);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 48, 48);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setAccessibleName(QStringLiteral("Programmsymbol"));

    auto label = [this](const char* name, const QString& text, int x, int y) {
        auto* l = new QLabel(text, Panel1);
        l->setObjectName(QLatin1String(name));
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    ProductName = label("ProductName", QStringLiteral("Briefwart"), 64, 8);
    Version = label("Version", QStringLiteral("Version 2.0"), 64, 24);
    Copyright = label("Copyright", QStringLiteral("Copyright © 2026 Das Briefwart-Team"), 8, 56);
    Comments = label(
        "Comments",
        QStringLiteral("Entwickelt vom Briefwart-Team, im Internet unter https://briefwart.example/"), 8, 80);
    Comments->setWordWrap(true);
    Comments->setGeometry(8, 80, 249, 33);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(103, 132, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Centred on the desktop, not on the owner: the main window may be hidden in the tray.
    ui::centreOnDesktopWhenFirstShown(this);
    FormCreate();
}

void TAboutBox::FormCreate() { ProgramIcon->setPixmap(ui::applicationIcon().pixmap(48, 48)); }

} // namespace briefwart::ui
