/*
 * Shows errors in a modal box that holds the caller until it is closed; exceptions take the same
 * path, with what() read as UTF-8.
 */
#include "ui/ErrorDisplay.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace briefwart::ui {

QString errorText(const QString& message)
{
    // "Fehler" becomes "Fehler.", while "Fehler!" stays, as "!" sorts before ".".
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), errorText(message),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("errorDisplay"));
    box.exec();
}

void showError(const std::exception& error) { showError(QString::fromUtf8(error.what())); }

} // namespace briefwart::ui
