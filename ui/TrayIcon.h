// The notification-area icon of the main window: a thin layer over QSystemTrayIcon that reports one kind of
// click, puts the icon up once a tray host is there, and can be observed and driven where no tray exists.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>

class QMenu;

namespace briefwart::ui {

class TrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void setIcon(const QIcon& icon);
    QIcon icon() const { return m_image; }
    void setToolTip(const QString& text);
    QString toolTip() const { return m_toolTip; }

    // Whether the icon is wanted in the notification area; it shows there once a tray host is.
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }

    // Whether a tray host that can show the icon runs now.
    static bool isSystemTrayAvailable();
    // Tests decide the answer above; std::nullopt asks the desktop again.
    static void setSystemTrayAvailableForTesting(std::optional<bool> available);

    // An activation as the desktop reports it; tests feed activations here.
    void activate(QSystemTrayIcon::ActivationReason reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // A left click on the icon, reported when the button is released over it, or the menu entry that does the
    // same.
    void clicked();
    // A tray host came or went: isSystemTrayAvailable() may answer otherwise now.
    void hostsChanged();

private:
    void hostsChange();
    void makeIcon();
    QWidget* iconWindow() const;
    void watchIconWindow(QWidget* window);

    QSystemTrayIcon* m_icon = nullptr;
    // The item's menu where a status notifier host draws it; a menu is a window and takes no parent here.
    std::unique_ptr<QMenu> m_menu;
    QIcon m_image;
    QString m_toolTip;
    bool m_visible = false;
    QPointer<QWidget> m_iconWindow;
    bool m_pressed = false;
};

} // namespace briefwart::ui
