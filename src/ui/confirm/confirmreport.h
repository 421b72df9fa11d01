#pragma once
// The texts a confirmation is shown and printed with, and its two printed reports: the
// confirmation (home template Reports/confirmation.xml, background Client2.bin) and the
// prescription of a refused return (Reports/prescription.xml). No widgets: orva-cli prints
// them too.

#include "report/report.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace orva {

class TConfirmDocument;
struct TInfoPrint;

namespace confirmtexts {

// The three title lines; the return 210.00 has a notice's titles.
QStringList titleLines(const TConfirmDocument &document);
// The period as the window shows it: for 210.00 a month period "M..." reads as its month and
// year, otherwise the period text without suffix.
QString periodText(const TConfirmDocument &document);
// A date-time of the processing table for display: a date-time text ("dd.mm.yyyy hh:nn:ss",
// the date alone, or the locale's), else a stamp of 14 ("yyyymmddhhnnss") or 12
// ("yyyymmddhhnn") characters; anything else gives an empty text.
QString dateTimeText(const QString &value);
// The currency, "KZT" when none is given.
QString currencyText(const TConfirmDocument &document);
// Texts 1791 and 1792 for a return posted to the accounts (charge status "1"), else empty.
QString postedText(const TConfirmDocument &document);
// The extra data's labels: category, processing information, appendix count, contract, and
// the heading of the block.
QString categoryLabel();
QString processingLabel();
QString attachmentLabel();
QString contractLabel();
QString extraHeading();
// The note shown below the table: a fixed first sentence, then the confirmation's notes.
QString noteText(const TConfirmDocument &document);

} // namespace confirmtexts

// Whether the confirmation can be printed: the background Client2.bin is in the home.
bool confirmationPrintAvailable(const QString &homeFolder);
// Text 446 with the home folder: why printing is not available.
QString confirmationPrintUnavailableText(const QString &homeFolder);

// The filled confirmation report. ReportError when the template or the background cannot be
// used.
Report confirmationReport(const TConfirmDocument &document, const QString &homeFolder);

// The filled prescription report. ReportError ("Не удалось подготовить отчёт!" and the
// reason) when it cannot be prepared.
Report prescriptionReport(const TInfoPrint &print, const QString &homeFolder, const QDateTime &printedAt);

} // namespace orva
