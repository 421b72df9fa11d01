/*
 * Turns colour text into a 32-bit value: a known name, matched case-insensitively after trimming,
 * or else a number in "$" or "0x" hexadecimal or in decimal. Numbers from the signed 32-bit
 * minimum up to the unsigned 32-bit maximum are accepted. Negative ones wrap in the conversion to
 * quint32, so "-1" gives 0xFFFFFFFF.
 */
#include "document/colour.h"

#include <QHash>

namespace orva {

std::optional<quint32> colourFromText(const QString &input)
{
    // Built once, on the first call; keys are lower case because the lookup lowers the input, so
    // "clNavy" finds "clnavy".
    static const QHash<QString, quint32> names {
        { QStringLiteral("clblack"), 0x000000 },
        { QStringLiteral("clmaroon"), 0x000080 },
        { QStringLiteral("clgreen"), 0x008000 },
        { QStringLiteral("clolive"), 0x008080 },
        { QStringLiteral("clnavy"), 0x800000 },
        { QStringLiteral("clpurple"), 0x800080 },
        { QStringLiteral("clteal"), 0x808000 },
        { QStringLiteral("clgray"), 0x808080 },
        { QStringLiteral("clsilver"), 0xC0C0C0 },
        { QStringLiteral("clred"), 0x0000FF },
        { QStringLiteral("cllime"), 0x00FF00 },
        { QStringLiteral("clyellow"), 0x00FFFF },
        { QStringLiteral("clblue"), 0xFF0000 },
        { QStringLiteral("clfuchsia"), 0xFF00FF },
        { QStringLiteral("claqua"), 0xFFFF00 },
        { QStringLiteral("clltgray"), 0xC0C0C0 },
        { QStringLiteral("cldkgray"), 0x808080 },
        { QStringLiteral("clwhite"), 0xFFFFFF },
        { QStringLiteral("clmoneygreen"), 0xC0DCC0 },
        { QStringLiteral("clskyblue"), 0xF0CAA6 },
        { QStringLiteral("clcream"), 0xF0FBFF },
        { QStringLiteral("clmedgray"), 0xA4A0A0 },
        { QStringLiteral("clnone"), 0x1FFFFFFF },
        { QStringLiteral("cldefault"), 0x20000000 },
        // System colours: resolved by whoever paints.
        { QStringLiteral("clscrollbar"), 0xFF000000 },
        { QStringLiteral("clbackground"), 0xFF000001 },
        { QStringLiteral("clwindow"), 0xFF000005 },
        { QStringLiteral("clwindowtext"), 0xFF000008 },
        { QStringLiteral("clbtnface"), 0xFF00000F },
        { QStringLiteral("clbtntext"), 0xFF000012 },
        { QStringLiteral("clinfobk"), 0xFF000018 },
    };
    const QString text = input.trimmed();
    // Empty or blank text is no colour at all.
    if (text.isEmpty())
        return std::nullopt;
    const auto named = names.constFind(text.toLower());
    if (named != names.constEnd())
        return *named;
    bool ok = false;
    qlonglong value = 0;
    if (text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toLongLong(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 10);
    // A failed parse or a value beyond 32 bits, such as "$100000000", gives nothing.
    if (!ok || value < -0x80000000LL || value > 0xFFFFFFFFLL)
        return std::nullopt;
    return quint32(value);
}

} // namespace orva
