#pragma once
// Rows of the demo list forms as files in the form the export writes, for the tests and the
// benchmark of the import of rows: the VAT return's invoice register (d300.00, form_300_01,
// a form of rows) and the payroll return's employees (d200.00, form_200_01, one sheet each).

#include <QByteArray>
#include <QMap>
#include <QString>

namespace orva::test {

// Invoice `i` as a CSV record: line number, number, date, partner, amount, VAT.
QString invoiceLine(int i);

// The header and `count` invoices, UTF-8 with a byte-order mark, CR LF; `replaced` puts other
// text on the lines it names (the header is line 1).
QByteArray invoiceRows(int count, const QMap<int, QString> &replaced = {});

// Employee `i` as a CSV record: sheet number, IIN, name, resident, the month's income, tax
// withheld and social payments.
QString employeeLine(int i);

// The header and `count` employees, as invoiceRows.
QByteArray employeeRows(int count, const QMap<int, QString> &replaced = {});

} // namespace orva::test
