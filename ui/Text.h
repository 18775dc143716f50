// Bytes from the file or the network shown in widgets, and read back from them unchanged.
#pragma once

#include <QString>
#include <string>
#include <string_view>

class QLineEdit;

namespace briefwart::ui {

// UTF-8 where the bytes are valid UTF-8, otherwise Windows-1252.
QString fromBytes(std::string_view bytes);
// UTF-8 bytes of a text typed or shown in a widget.
std::string toBytes(const QString& text);

// An edit that shows stored bytes and gives back exactly those bytes while its text is unchanged.
void setEditBytes(QLineEdit* edit, std::string_view bytes);
std::string editBytes(const QLineEdit* edit);

} // namespace briefwart::ui
