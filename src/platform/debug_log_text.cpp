#include "debug_log_text.h"

namespace zadi::platform {

namespace {

// Characters that change how text shows rather than what it says: C0 and C1 controls, DEL, and
// the marks that reorder, join or hide text (bidirectional overrides and isolates, zero-width
// characters, the byte order mark).
bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

QString hex(char16_t c, int width) {
    return QString::number(c, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

// Where to cut `text` to keep at most `maxChars`, never between the halves of a surrogate pair.
qsizetype cutPoint(QStringView text, qsizetype maxChars) {
    if (text.size() <= maxChars)
        return text.size();
    return maxChars > 0 && text[maxChars - 1].isHighSurrogate() ? maxChars - 1 : maxChars;
}

} // namespace

QString escapeControls(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (!isControl(code))
            out += c;
        else if (code <= 0xFF)
            out += QStringLiteral("\\x") + hex(code, 2);
        else
            out += QStringLiteral("\\u{") + hex(code, 4) + QLatin1Char('}');
    }
    return out;
}

QString capped(const QString& text, qsizetype maxChars) {
    const qsizetype cut = cutPoint(text, maxChars);
    if (cut == text.size())
        return text;
    return text.left(cut) + QStringLiteral("…(+%1)").arg(text.size() - cut);
}

QString logValue(QStringView value) {
    const qsizetype cut = cutPoint(value, kMaxLoggedValue);
    QString out = escapeControls(value.left(cut));
    if (cut < value.size())
        out += QStringLiteral("…(+%1)").arg(value.size() - cut);
    return out;
}

QString logValue(std::string_view utf8) {
    // Only the bytes shown are decoded, so a huge value costs no more than a short one.
    std::size_t cut = std::min(utf8.size(), static_cast<std::size_t>(kMaxLoggedValue));
    while (cut > 0 && cut < utf8.size() && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut; // not inside a multi-byte character
    QString out = escapeControls(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(cut)));
    if (cut < utf8.size())
        out += QStringLiteral("…(+%1 bytes)").arg(utf8.size() - cut);
    return out;
}

} // namespace zadi::platform
