/*
 * Builds the texts a confirmation window displays and fills the print templates kept under the
 * home folder. The confirmtexts functions are shared with the window, so the screen and the
 * confirmation print use the same text ids and fallbacks, and form code "210.00" switches both to
 * the notice titles. confirmationReport and prescriptionReport each load a template and write
 * every named object through a local setter. That setter throws ReportError when the template
 * lacks the object, and the filled Report goes back to the caller to preview or print.
 */
#include "ui/confirm/confirmreport.h"

#include "foundation/texts/resourcestr.h"
#include "inbox/confirmdocument.h"
#include "repository/codetables.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace orva {

namespace {

// This is an exact string comparison, so a code with extra spaces or written another way does not
// count as the notice form.
bool isNoticeForm(const TConfirmDocument &document)
{
    return document.FormCode == QLatin1String("210.00");
}

// Line breaks of the notes as the platform writes them.
QString lines(QString text)
{
    // CRLF pairs are replaced first so each becomes one "\n"; doing the lone "\r" step first would
    // turn "a\r\nb" into two breaks. Trace: "a\r\nb\rc" gives "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The step's number and its text apart: "3Обработано..." or "3. Отправка..." give "3" and the
// text; rows without a number (amounts and charge details) give no number.
std::pair<QString, QString> splitStep(const QString &delivery)
{
    // Only leading digits count: "12. Отправка" gives "12" and "Отправка", while a leading space
    // means no digits and the whole trimmed row becomes the text. After a number, only a ". "
    // right behind it is dropped and the rest is not trimmed.
    qsizetype digits = 0;
    while (digits < delivery.size() && delivery.at(digits).isDigit())
        ++digits;
    if (digits == 0)
        return { QString(), delivery.trimmed() };
    QString rest = delivery.mid(digits);
    if (rest.startsWith(QLatin1String(". ")))
        rest = rest.mid(2);
    return { delivery.left(digits), rest };
}

} // namespace

namespace confirmtexts {

QStringList titleLines(const TConfirmDocument &document)
{
    // Both lists have three entries, matching the window's three title labels and the print's
    // Memo1–Memo3 objects.
    if (isNoticeForm(document))
        return { GetString(8000027), GetString(8000028), GetString(125) };
    return { GetString(123), GetString(124), GetString(125) };
}

QString periodText(const TConfirmDocument &document)
{
    const QString &period = document.TaxPeriod;
    // Characters 1–2 are read as the month and 4–7 as the year, and character 3 is skipped. A
    // shorter period gives shorter or empty parts rather than an error, and any period not
    // starting with "M" goes through PeriodText.
    if (isNoticeForm(document) && period.startsWith(QLatin1Char('M')))
        return period.mid(1, 2) + QStringLiteral(" месяц(-a,-ев) ") + period.mid(4, 4) + QStringLiteral(" года");
    return PeriodText(period);
}

QString dateTimeText(const QString &value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return {};
    // A time of exactly 00:00:00 is treated as a date without time, so plain "dd.MM.yyyy" input
    // and midnight values both show the date alone.
    const auto shown = [](const QDateTime &when) {
        return when.time() == QTime(0, 0) ? when.toString(QStringLiteral("dd.MM.yyyy"))
                                          : when.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    };
    // The formats are tried in this order and the first valid parse wins; the locale's short
    // format is tried only after all of them fail.
    for (const char *format : { "dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm", "dd.MM.yyyy", "yyyy-MM-dd hh:mm:ss" }) {
        const QDateTime when = QDateTime::fromString(text, QString::fromLatin1(format));
        if (when.isValid())
            return shown(when);
    }
    const QDateTime local = QLocale().toDateTime(text, QLocale::ShortFormat);
    if (local.isValid())
        return shown(local);
    // Compact stamps are the last resort, and unlike the earlier branches they always show the
    // time, even at midnight. A 12-character stamp has no seconds, so it shows ":00".
    if (text.size() == 14 || text.size() == 12) {
        const QDateTime when = QDateTime::fromString(
            text, text.size() == 14 ? QStringLiteral("yyyyMMddhhmmss") : QStringLiteral("yyyyMMddhhmm"));
        if (when.isValid())
            return when.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    return {};
}

QString currencyText(const TConfirmDocument &document)
{
    return document.CurrencyCode.isEmpty() ? QStringLiteral("KZT") : document.CurrencyCode;
}

QString postedText(const TConfirmDocument &document)
{
    // Only the exact status "1" yields text; the two strings are joined by a line break.
    return document.ChargeStatus == QLatin1String("1") ? GetString(1791) + QLatin1Char('\n') + GetString(1792) : QString();
}

QString categoryLabel()
{
    return GetStringOr(165600, QStringLiteral("Категория налогоплательщика:"));
}

QString processingLabel()
{
    return GetStringOr(165601, QStringLiteral("Сведения об обработке ФНО:"));
}

QString attachmentLabel()
{
    return GetStringOr(165602, QStringLiteral("Количество приложений:"));
}

QString contractLabel()
{
    return GetStringOr(165603, QStringLiteral("Договор:"));
}

QString extraHeading()
{
    return GetStringOr(165604, QStringLiteral("Сведения налогового органа"));
}

QString noteText(const TConfirmDocument &document)
{
    // The notes follow the fixed sentence directly with no separator, error text before the note,
    // with line breaks normalised.
    return GetStringOr(165605,
               QStringLiteral("Подтверждение составлено по электронным уведомлениям системы доставки и налогового "
                              "органа, подписи которых проверены."))
        + lines(document.ErrorText + document.Note);
}

} // namespace confirmtexts

bool confirmationPrintAvailable(const QString &homeFolder)
{
    // Only the file's presence is checked, not its contents; the window checks again on each
    // retranslate.
    return QFileInfo(QDir(homeFolder).filePath(QStringLiteral("Client2.bin"))).isFile();
}

QString confirmationPrintUnavailableText(const QString &homeFolder)
{
    // The folder is shown with native separators, e.g. backslashes on Windows.
    return GetStringOr(446, QStringLiteral("Печать недоступна: в папке %s не найден файл Client2.bin."),
        { QDir::toNativeSeparators(homeFolder) });
}

Report confirmationReport(const TConfirmDocument &document, const QString &homeFolder)
{
    // The template path is relative to the home folder, and a load failure propagates to the
    // caller.
    Report report(ReportTemplate::load(QDir(homeFolder).filePath(QStringLiteral("Reports/confirmation.xml"))));
    report.loadBackground(homeFolder);
    // Every object named below must exist in the template. The first missing one aborts the whole
    // report with a ReportError naming the template file and the object.
    const auto set = [&](const char *object, const QString &text) {
        if (!report.setText(QString::fromLatin1(object), text))
            throw ReportError(QStringLiteral("В шаблоне %1 нет объекта %2")
                                  .arg(QDir::toNativeSeparators(report.layout().fileName), QString::fromLatin1(object)));
    };
    // For the notice form the title texts are padded with spaces on both sides; otherwise the ids
    // match titleLines.
    if (isNoticeForm(document)) {
        set("Memo1", QStringLiteral("     ") + GetString(8000027) + QStringLiteral("      "));
        set("Memo2", QStringLiteral("     ") + GetString(8000028) + QStringLiteral("       "));
    } else {
        set("Memo1", GetString(123));
        set("Memo2", GetString(124));
    }
    set("Memo3", GetString(125));
    set("MemoRNN", GetString(370));
    set("MemoRNN_Value", document.RNN);
    set("MemoFormCode", GetString(126));
    set("MemoFormCode_Value", document.FormCode);
    set("MemoFormVersion", GetString(1599));
    set("MemoFormVersion_Value", document.Version);
    set("MemoFormType", GetString(133));
    set("MemoFormType_Value", FormKindText(document.FormKind));
    set("MemoFormName", GetString(391));
    set("MemoFormName_Value", document.FormName);
    set("MemoTaxPeriod", GetString(127));
    set("MemoTaxPeriod_Value", PeriodText(document.TaxPeriod));
    set("MemoDeliveryMetod", GetString(128) + QLatin1Char(':'));
    set("MemoDeliveryMetodDS", document.DeliveryKind);
    set("MemoNCCode", GetString(129));
    set("MemoNCCode_Value", document.TaxOrgCode);
    set("MemoRVKID", GetString(131));
    set("MemoRVKID_Value", document.IncomingNumber);
    set("MemoHeader1", GetString(135));
    set("MemoHeader2", GetString(393));
    set("MemoHeader3", GetString(360));
    set("MemoHeader4", GetString(136) + QStringLiteral(" (") + GetString(751) + QStringLiteral("Астана)"));
    set("MemoStatus", confirmtexts::postedText(document));
    set("MemoError", lines(document.ErrorText + document.Note).trimmed());
    set("MemoServerSign", GetString(132));
    set("MemoServerSign_Value", document.ServerSigner);
    set("MemoCurCode", GetString(101347));
    set("MemoCurCodeValue", confirmtexts::currencyText(document));

    // The extra-data labels and values are always written, and only the visibility below decides
    // whether they print. The contract pair needs both Shown and HasContract, while the other
    // seven objects need only Shown.
    const TOVDTARNData &extra = document.ExtraData;
    set("NDContract", confirmtexts::contractLabel());
    set("edNDContract", extra.Contract);
    set("mhOVDInfo", confirmtexts::extraHeading());
    set("lCat", confirmtexts::categoryLabel());
    set("edCat", extra.Category);
    set("lFNOVKRTInfo", confirmtexts::processingLabel());
    set("edFNOVKRTInfo", extra.ProcessingInfo);
    set("lAddInsCount", confirmtexts::attachmentLabel());
    set("edAddInsCount", extra.AttachmentCount);
    for (const char *name : { "NDContract", "edNDContract" })
        report.setVisible(QString::fromLatin1(name), extra.Shown && extra.HasContract);
    for (const char *name : { "mhOVDInfo", "lCat", "edCat", "lFNOVKRTInfo", "edFNOVKRTInfo", "lAddInsCount", "edAddInsCount" })
        report.setVisible(QString::fromLatin1(name), extra.Shown);

    for (const TConfirmState &state : document.States) {
        // Unlike the window, the print puts the step number in its own column; rows without a
        // number get an empty first cell.
        const auto [number, step] = splitStep(state.Delivery);
        report.appendRow({ number, step, state.NameSystem, state.Status, confirmtexts::dateTimeText(state.DateAndTime) });
    }
    return report;
}

Report prescriptionReport(const TInfoPrint &print, const QString &homeFolder, const QDateTime &printedAt)
{
    // Any OrvaError from loading or filling is rethrown as a ReportError with the fixed prefix,
    // keeping the original code and place.
    try {
        Report report(ReportTemplate::load(QDir(homeFolder).filePath(QStringLiteral("Reports/prescription.xml"))));
        const auto set = [&](const char *object, const QString &text) {
            if (!report.setText(QString::fromLatin1(object), text))
                throw ReportError(QStringLiteral("В шаблоне нет объекта %1").arg(QString::fromLatin1(object)));
        };
        set("mNameRNN", QStringLiteral("\"%1, %2\",").arg(print.NameTaxpayer, print.RNN));
        set("mFNOCode", print.FormCode);
        set("mFNOTaxPeriod", PeriodText(print.TaxPeriod));
        set("mAuditKind", print.AuditKind);
        set("mAuditTaxPeriods", print.AuditPeriod);
        set("mAuditNumber", print.InjunctionNumber);
        set("mAuditDateFrom", print.InjunctionDate);
        set("mTaxOrgCode", print.ControlTaxOrg);
        set("mPrintDateTime", printedAt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        return report;
    } catch (const OrvaError &error) {
        throw ReportError(QStringLiteral("Не удалось подготовить отчёт!\n") + error.message(), error.code(), error.place());
    }
}

} // namespace orva
