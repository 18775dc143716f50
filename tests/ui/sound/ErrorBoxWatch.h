// Watches the application for the common error display while it lives: records every box that opens
// and closes it with OK, so that a handler that shows one returns.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

class ErrorBoxWatch final : public QObject
{
public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    ErrorBoxWatch() { qApp->installEventFilter(this); }
    ~ErrorBoxWatch() override { qApp->removeEventFilter(this); }
    ErrorBoxWatch(const ErrorBoxWatch&) = delete;
    ErrorBoxWatch& operator=(const ErrorBoxWatch&) = delete;

    const QList<Box>& boxes() const { return m_boxes; }
    QStringList texts() const
    {
        QStringList result;
        for (const Box& box : m_boxes)
            result << box.text;
        return result;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box != nullptr && event->type() == QEvent::Show &&
            box->objectName() == QLatin1String("errorDisplay")) {
            m_boxes.append({box->windowTitle(), box->text(), box->icon()});
            // The box's own loop runs this once it has started.
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<Box> m_boxes;
};
