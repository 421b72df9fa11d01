#pragma once
// Lines of tab-separated output, which scripts cut into fields.

#include <QString>

namespace orva::cli {

// A value as one field of a tab-separated line: tabs and line breaks become spaces.
inline QString tabCell(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace orva::cli
