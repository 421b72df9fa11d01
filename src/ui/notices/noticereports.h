#pragma once
// What the notice windows show and print, row by row: the journal's columns, the warning's
// columns, and the two reports (the journal, the appendix to an advice).

#include "inbox/advice.h"
#include "inbox/notice.h"
#include "report/report.h"

#include <QList>
#include <QStringList>

namespace orva {

namespace noticetexts {
// Journal columns, in order (also the report band's columns).
QStringList journalHeaders();
// The cells of one notice in the journal.
QStringList journalRow(const TNotice &notice);
// Warning window columns and cells.
QStringList warningHeaders();
QStringList warningRow(const TNotice &notice);
// Violations grid and details grid headers; the details columns are the union of the names.
QStringList violationHeaders();
} // namespace noticetexts

// The journal as a report of `homeFolder`'s Reports/notices.xml; the footer is text 988 with
// the user's name and the computer's name. Raises ReportError when the template does not fit.
Report noticeJournalReport(const QString &homeFolder, const QList<TNotice *> &notices,
    const QString &userName, const QString &hostName);

// The appendix to an advice (Reports/advice.xml): its fields and one row per violation.
Report adviceReport(const QString &homeFolder, const TAdvice &advice);

} // namespace orva
