/*
 * Builds the numbered file names of theme pictures and reads their serials back. numberedName
 * joins theme, padded serial and extension. serialOf takes what follows the theme's bytes in the
 * name without extension and parses it with toInt32.
 */
#include "core/numberedname.h"

#include <cstdio>

namespace NumberedNames {

QByteArray numberedName(const QByteArray &theme, std::int32_t serial, const QByteArray &extension)
{
    char digits[16];
    // Precision 3 pads to at least three digits: 7 gives "007", -5 gives "-005", 1234 stays
    // "1234"; 16 bytes hold any 32-bit value.
    const int length = std::snprintf(digits, sizeof digits, "%3.3d", serial);
    QByteArray name;
    name.reserve(theme.size() + length + extension.size());
    name += theme;
    name.append(digits, length);
    name += extension;
    return name;
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::int32_t> toInt32(const QByteArray &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    if (i == n)
        return std::nullopt;

    qsizetype hexStart = -1;
    // A sign is only accepted on the decimal path, so "-$10" or "+0x1" fail.
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X')
        hexStart = i + 1;
    else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        hexStart = i + 2;

    if (hexStart >= 0) {
        if (hexStart == n)
            return std::nullopt;
        std::uint64_t value = 0;
        for (qsizetype k = hexStart; k < n; ++k) {
            const int d = hexDigit(text[k]);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + std::uint64_t(d);
            // Checked after each digit, so a long run of hex digits fails before it can overflow
            // 64 bits.
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        // Two's complement: "$FFFFFFFF" gives -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n)
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // 2147483648 is let through here so that "-2147483648" parses; without a minus sign it is
        // rejected below.
        if (value > 2147483648ll)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647ll)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t serialOf(const QByteArray &name, const QByteArray &themeName)
{
    const QByteArray stem = Paths::withoutExtension(name);
    // "sea012.jpg" with theme "sea" leaves "012", giving 12; a stem no longer than the theme
    // leaves an empty tail, giving -1.
    const QByteArray tail = stem.size() > themeName.size() ? stem.mid(themeName.size()) : QByteArray();
    return toInt32(tail).value_or(-1);
}

} // namespace NumberedNames
