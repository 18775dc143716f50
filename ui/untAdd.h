// The add-account dialog of the enrolment process: shows the account, stores it on "Ja".
#pragma once

#include <QDialog>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace briefwart::ui {
class LineLabel;
}

namespace briefwart::ui {

class TfrmAdd : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAdd(QWidget* parent = nullptr);

    // Puts the account into the dialog as received, each value up to a NUL byte and the password up to its
    // first line break as well (see enrol/OneLine.h); the password stays out of sight.
    void setAccount(std::string_view user, std::string_view password, std::string_view url);

    QLabel* imgMailIcon = nullptr;
    ui::LineLabel* TBXLabel1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* m_lblUser = nullptr;
    QLineEdit* edUser = nullptr;
    QLabel* m_lblURL = nullptr;
    QLineEdit* edURL = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLineEdit* edPass = nullptr;

    void FormCreate();
    void FormShow();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The success message, then the dialog closes.
    void confirmAdded();
    // "Ja" is disabled exactly while an append runs.
    bool appending() const;
};

} // namespace briefwart::ui
