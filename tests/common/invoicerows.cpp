#include "invoicerows.h"

#include <QStringList>

namespace orva::test {

QString invoiceLine(int i)
{
    return QStringLiteral("%1;СФ-%1;%2.%3.2024;%4;%5.5;%6.25")
        .arg(i)
        .arg((i % 28) + 1, 2, 10, QLatin1Char('0'))
        .arg((i % 12) + 1, 2, 10, QLatin1Char('0'))
        .arg(100000000000LL + i)
        .arg(i * 100)
        .arg(i % 1000);
}

QByteArray invoiceRows(int count, const QMap<int, QString> &replaced)
{
    QStringList lines { QStringLiteral("nn;inv_no;inv_date;partner;amount;vat") };
    lines.reserve(count + 1);
    for (int i = 1; i <= count; ++i)
        lines << invoiceLine(i);
    for (auto it = replaced.cbegin(); it != replaced.cend(); ++it)
        lines[it.key() - 1] = it.value();
    return QByteArray("\xEF\xBB\xBF") + lines.join(QLatin1String("\r\n")).toUtf8() + "\r\n";
}

} // namespace orva::test
