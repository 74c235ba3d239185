#include "platform/ui/FileNameText.h"

#include "platform/foundation/Utf8.h"

namespace uip {

namespace {

// Where the bytes that are no part of a valid character go: the low surrogates from U+DC80. Only
// bytes from 0x80 can be such a byte, since every ASCII byte is a character of its own.
constexpr char16_t kEscapedBytes = 0xDC00;

} // namespace

QString fileNameText(std::string_view bytes) {
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (size_t i = 0; i < bytes.size();) {
        const size_t start = i;
        if (const auto code = foundation::decodeUtf8(bytes, i)) {
            text += QString::fromUcs4(&*code, 1);
        } else {
            text += QChar(char16_t(kEscapedBytes + static_cast<unsigned char>(bytes[start])));
            ++i;
        }
    }
    return text;
}

std::string fileNameBytes(const QString& text) {
    std::string bytes;
    bytes.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            foundation::appendUtf8(bytes, QChar::surrogateToUcs4(unit, text[++i].unicode()));
        } else if (unit >= kEscapedBytes + 0x80 && unit <= kEscapedBytes + 0xFF) {
            bytes += static_cast<char>(unit - kEscapedBytes);
        } else {
            foundation::appendUtf8(bytes, QChar::isSurrogate(unit) ? 0xFFFDu : unit);
        }
    }
    return bytes;
}

QString readableFileName(const QString& text) {
    return QString::fromStdString(fileNameBytes(text));
}

QUrl localFileUrl(const QString& text) {
    // Encoded from the bytes themselves (QUrl::toPercentEncoding reads its input as UTF-8), and
    // strict, so a byte that is no character stays percent-encoded rather than read as U+FFFD.
    return QUrl::fromEncoded(
        "file://" + QByteArray::fromStdString(fileNameBytes(text)).toPercentEncoding("/"), QUrl::StrictMode);
}

} // namespace uip
