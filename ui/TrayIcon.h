// The notification-area icon of the main window: a thin layer over QSystemTrayIcon that reports one
// kind of click and can be observed and driven where no tray exists.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <optional>

namespace briefwart::ui {

class TrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void setIcon(const QIcon& icon);
    QIcon icon() const;
    void setToolTip(const QString& text);
    QString toolTip() const;

    // Whether the icon is in the notification area.
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }

    // Whether the desktop has a notification area at all.
    static bool isSystemTrayAvailable();
    // Tests decide the answer above; std::nullopt asks the desktop again.
    static void setSystemTrayAvailableForTesting(std::optional<bool> available);

    // An activation as the desktop reports it; tests feed activations here.
    void activate(QSystemTrayIcon::ActivationReason reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // A left click on the icon, reported when the button is released over it.
    void clicked();

private:
    QWidget* iconWindow() const;
    void watchIconWindow(QWidget* window);

    QSystemTrayIcon* m_icon;
    bool m_visible = false;
    QPointer<QWidget> m_iconWindow;
    bool m_pressed = false;
};

} // namespace briefwart::ui
