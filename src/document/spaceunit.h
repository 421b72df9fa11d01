#pragma once
// QChar::isSpace() answered inline for the units documents hold: below U+1680 the only spaces
// are ASCII's, U+0085 and U+00A0; above, Qt's table decides. Blank tests run on every value
// read and every value summed into a checksum.

#include <QChar>

namespace orva {

inline bool isSpaceUnit(char16_t c)
{
    if (c < 0x80)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x1680)
        return c == 0x85 || c == 0xA0;
    return QChar::isSpace(c);
}

} // namespace orva
