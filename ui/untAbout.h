// TAboutBox: the modal "Info" box with the program's name, version and author.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace briefwart::ui {

class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // Puts the application's icon into ProgramIcon.
    void FormCreate();

    QWidget* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Comments = nullptr;
    QPushButton* OKButton = nullptr;
};

} // namespace briefwart::ui
