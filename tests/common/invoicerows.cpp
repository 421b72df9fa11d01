#include "invoicerows.h"

#include <QStringList>

#include <functional>

namespace orva::test {

namespace {

QByteArray rowsFile(const QString &header, int count, const std::function<QString(int)> &line,
    const QMap<int, QString> &replaced)
{
    QStringList lines { header };
    lines.reserve(count + 1);
    for (int i = 1; i <= count; ++i)
        lines << line(i);
    for (auto it = replaced.cbegin(); it != replaced.cend(); ++it)
        lines[it.key() - 1] = it.value();
    return QByteArray("\xEF\xBB\xBF") + lines.join(QLatin1String("\r\n")).toUtf8() + "\r\n";
}

} // namespace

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
    return rowsFile(
        QStringLiteral("nn;inv_no;inv_date;partner;amount;vat"), count, invoiceLine, replaced);
}

QString employeeLine(int i)
{
    return QStringLiteral("%1;%2;Работник %3;%4;%5.5;%6;%7.25")
        .arg(i, 3, 10, QLatin1Char('0'))
        .arg(870000000000LL + i)
        .arg(i)
        .arg(i % 3 == 0 ? 0 : 1)
        .arg(100000 + i * 10)
        .arg(10000 + i)
        .arg(5000 + i);
}

QByteArray employeeRows(int count, const QMap<int, QString> &replaced)
{
    return rowsFile(QStringLiteral("sheet_no;iin;emp_fio;resident;m_income;m_ipn;m_so"), count,
        employeeLine, replaced);
}

} // namespace orva::test
