#pragma once
// Rows of the demo VAT return's invoice register (d300.00, form_300_01) as a CSV file in the
// form the export writes, for the tests and the benchmark of the import of rows.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace orva::test {

// Invoice `i` as a CSV record: line number, number, date, partner, amount, VAT.
QString invoiceLine(int i);

// The header and `count` invoices, UTF-8 with a byte-order mark, CR LF; `replaced` puts other
// text on the lines it names (the header is line 1).
QByteArray invoiceRows(int count, const QMap<int, QString> &replaced = {});

} // namespace orva::test
