#include "ui/Text.h"

#include <QLineEdit>
#include <QStringDecoder>
#include <QVariant>
#include <algorithm>

namespace briefwart::ui {

namespace {
constexpr const char* kBytesProperty = "briefwartBytes";

// Windows-1252 for 0x80..0x9F; the other bytes map to the same code points as Latin-1.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

QString fromBytes(std::string_view bytes)
{
    // Plain ASCII, as most user names and addresses are, reads the same in every one of these encodings:
    // it is taken as it is, without a decoder (the account list shows hundreds of thousands of them).
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return text;
    QString latin;
    latin.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        latin.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    }
    return latin;
}

std::string toBytes(const QString& text) { return text.toStdString(); }

void setEditBytes(QLineEdit* edit, std::string_view bytes)
{
    const QString shown = fromBytes(bytes);
    edit->setText(shown);
    edit->setProperty(kBytesProperty,
                      QVariant::fromValue(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))));
    edit->setProperty("briefwartShown", shown);
}

std::string editBytes(const QLineEdit* edit)
{
    const QVariant stored = edit->property(kBytesProperty);
    // The texts are compared, so typing a change and undoing it by hand still returns the stored
    // bytes.
    if (stored.isValid() && edit->property("briefwartShown").toString() == edit->text()) {
        const QByteArray b = stored.toByteArray();
        return std::string(b.constData(), static_cast<std::size_t>(b.size()));
    }
    return toBytes(edit->text());
}

} // namespace briefwart::ui
