#pragma once
// Colours as the page files write them: a colour name ("clNavy"), "$00BBGGRR" hexadecimal or a
// decimal number, all in the platform's blue-green-red order.

#include <QString>

#include <optional>

namespace orva {

// The colour value of `text`; nothing when it is not a colour.
std::optional<quint32> colourFromText(const QString &text);

// Red, green and blue of a colour value (system colours are not resolved).
inline int colourRed(quint32 value)
{
    return int(value & 0xFF);
}
inline int colourGreen(quint32 value)
{
    return int((value >> 8) & 0xFF);
}
inline int colourBlue(quint32 value)
{
    return int((value >> 16) & 0xFF);
}

} // namespace orva
