/*
 * Turns notices and advices into rows of localized text. Each header list takes its captions from
 * the text table, with a built-in fallback for each one. Each row function formats one notice's
 * fields to line up with its headers. The two report builders load an XML template from the home
 * folder's Reports directory, then fill named text fields and append rows. The journal report
 * reuses journalRow, so its columns follow the journal grid's order.
 */
#include "ui/notices/noticereports.h"

#include "foundation/texts/resourcestr.h"

#include <QDir>

namespace orva {

namespace noticetexts {

namespace {

// Adds the separator only when both parts are present, so joined("A", "B", " № ") gives "A № B"
// and joined("", "B", " № ") gives just "B".
QString joined(const QString &first, const QString &second, const QString &between)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + between + second;
}

} // namespace

QStringList journalHeaders()
{
    return { GetStringOr(162010, QStringLiteral("Регистрационный номер")), GetStringOr(162011, QStringLiteral("РНН")),
        GetStringOr(162012, QStringLiteral("Вид камерального контроля")),
        GetStringOr(162013, QStringLiteral("Код НК, выставившего уведомление")),
        GetStringOr(162014, QStringLiteral("Номер и дата камерального контроля")),
        GetStringOr(162015, QStringLiteral("Номер и дата извещения")),
        GetStringOr(162016, QStringLiteral("Дата получения извещения")),
        GetStringOr(162017, QStringLiteral("Дата получения уведомления")),
        GetStringOr(162018, QStringLiteral("Метод доставки уведомления")),
        GetStringOr(162019, QStringLiteral("Дата и время сохранения на носитель")) };
}

// The fourth cell is the first four characters of the registration number. The control cell always
// inserts its two spaces, even when the number or date is empty, unlike the advice cell. The
// delivery method comes from the state alone.
QStringList journalRow(const TNotice &notice)
{
    return { notice.regnum, notice.rnn, notice.cc_type, notice.regnum.left(4),
        notice.cc_number + QStringLiteral("  ") + notice.cc_date,
        joined(notice.advice_num, notice.advice_date, QStringLiteral("  ")), notice.advice_receivedate,
        notice.notice_receivedate, receivingMethod(notice.state), notice.floppysaved_datetime };
}

QStringList warningHeaders()
{
    return { GetStringOr(162003, QStringLiteral("Налоговый период камерального контроля")),
        GetStringOr(162004, QStringLiteral("Дата и номер камерального контроля")),
        GetStringOr(162005, QStringLiteral("Дата и номер уведомления")),
        GetStringOr(162006, QStringLiteral("Дата и номер извещения")) };
}

// Warning cells put the date before the number, the reverse of the journal. The last cell pairs
// the notice's date text with its registration number.
QStringList warningRow(const TNotice &notice)
{
    return { notice.cc_taxperiod, joined(notice.cc_date, notice.cc_number, QStringLiteral(" № ")),
        joined(notice.advice_date, notice.advice_num, QStringLiteral(" № ")),
        joined(notice.noticeDateText(), notice.regnum, QStringLiteral(" № ")) };
}

QStringList violationHeaders()
{
    return { GetStringOr(162035, QStringLiteral("Код")), GetStringOr(162036, QStringLiteral("Описание нарушения")) };
}

} // namespace noticetexts

Report noticeJournalReport(const QString &homeFolder, const QList<TNotice *> &notices, const QString &userName,
    const QString &hostName)
{
    Report report(ReportTemplate::load(QDir(homeFolder).filePath(QStringLiteral("Reports/notices.xml"))));
    // Rows follow the order of the given list, one per notice; each pointer is dereferenced, so
    // the list must hold no nulls.
    for (const TNotice *notice : notices)
        report.appendRow(noticetexts::journalRow(*notice));
    // The two %s placeholders of text 988 are filled in order: user name first, then host name.
    report.setText(QStringLiteral("Footer"),
        GetStringOr(988, QStringLiteral("Пользователь: %s, компьютер: %s"), { userName, hostName }));
    return report;
}

Report adviceReport(const QString &homeFolder, const TAdvice &advice)
{
    Report report(ReportTemplate::load(QDir(homeFolder).filePath(QStringLiteral("Reports/advice.xml"))));
    report.setText(QStringLiteral("Number"), advice.uvedprnum);
    report.setText(QStringLiteral("Taxpayer"), noticetexts::joined(advice.rnn, advice.taxPayerName, QStringLiteral(" ")));
    report.setText(QStringLiteral("TaxPeriod"), advice.periodText());
    report.setText(QStringLiteral("Date"), advice.udate);
    report.setText(QStringLiteral("Range"), advice.rangeText());
    report.setText(QStringLiteral("Kind"), noticetexts::joined(advice.declarationType, advice.docType, QStringLiteral(", ")));
    // Each violation gives one row of trouble id, description and details. Within the details,
    // each detail's fields become "name: value" pairs joined by "; ", one detail per line. Fields
    // a=1 and b=2 give "a: 1; b: 2".
    for (const AdviceViolation &violation : advice.violations) {
        QStringList details;
        for (const AdviceDetail &detail : advice.detailsOf(violation.troubleId)) {
            QStringList fields;
            for (const auto &[name, value] : detail.fields)
                fields << name + QStringLiteral(": ") + value;
            details << fields.join(QStringLiteral("; "));
        }
        report.appendRow(QStringList { violation.troubleId, violation.description, details.join(QLatin1Char('\n')) });
    }
    return report;
}

} // namespace orva
