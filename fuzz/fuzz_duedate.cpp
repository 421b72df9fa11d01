// Fuzz target for due-date expressions: any text split into parts, each part valued as a day,
// month and year token, read as an offset date, and the whole evaluated as a due date with the
// input's bytes deciding the period, the instalments and the values of referenced elements.
// Nothing may crash, every answer must be a date, and the working-day count is capped, so no
// input runs for long.

#include "foundation/textnum.h"
#include "registry/duedate.h"
#include "registry/nalcalendar.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace orva;

namespace {

const FixedClock &installClock()
{
    static const FixedClock fixed(QDateTime(QDate(2008, 3, 10), QTime(12, 0)));
    static const ScopedClock installed(fixed);
    return fixed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    installClock();
    if (size < 4)
        return 0;
    const int quarter = data[0] % 6;
    const int month = data[1] % 14;
    const int instalments = int(int8_t(data[2]));
    const int endMonth = data[3] % 15;
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));
    // Texts after a line break are the values of the references, in order.
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QString expression = lines.first();

    static const NalCalendar calendar; // no holiday file: weekends only
    QString rest = expression;
    for (int guard = 0; guard <= expression.size() + 1; ++guard) {
        const QString token = duedate::NextToken(rest);
        for (int position = 1; position <= 3; ++position) {
            const QString value = duedate::TokenValue(
                token, position, QDate(2008, 3, 1), 2008, month, &calendar);
            if (!IsNumber(value))
                std::abort();
        }
        if (rest.isEmpty())
            break;
    }
    duedate::DateFromOffset(expression);

    DueDateContext context;
    context.formCode = instalments % 2 ? QStringLiteral("201.07") : QStringLiteral("101.01");
    context.version = QStringLiteral("4");
    context.quarter = quarter;
    context.month = month;
    context.year = 2007;
    context.endMonth = endMonth;
    if (instalments != 0)
        context.instalments = instalments;
    context.beginDate = QDate(2008, 1, 25);
    context.endDate = QDate(2008, 3, 31);
    int next = 1;
    context.resolve = [&](const QString &) -> std::optional<QString> {
        if (next >= lines.size())
            return std::nullopt;
        return lines.at(next++);
    };
    const DueDate due = computeDueDate(expression, context, calendar);
    if (!due.date.isValid() || due.instalments.size() != DueDate::kMaxInstalments)
        std::abort();
    for (const QDate &date : due.instalments) {
        if (!date.isValid())
            std::abort();
    }
    return 0;
}
