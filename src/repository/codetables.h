#pragma once
// The fixed code-to-text tables built into the program (processing and posting states, delivery
// and declaration kinds, weekdays, months, tax periods), the Base64 wrappers of legacy passwords
// and the program-folder token of the outgoing registry.

#include <QDate>
#include <QString>

namespace orva {

// State of an outgoing document in the registry; unknown codes give the "unknown" text.
QString ProcessingStateText(int code);

// Posting state of a declaration at the authority (one letter or digit).
QString PostingStateText(const QString &code);

// How a document was delivered; unknown codes give an empty text.
QString DeliveryKindText(int code);

// Kind of a declaration (first, regular, additional ...); unknown codes give an empty text.
QString DeclarationKindText(int code);

// Name of the weekday 1 (Monday) .. 7 in the interface language; empty for any other number.
QString WeekdayText(int day);

// Month 1..12 of a Russian month name in the nominative, ignoring letter case and surrounding
// blanks; 0 when the text names no month.
int MonthNumber(const QString &name);

// Month names of the fixed tables, 1..12; empty outside. `table` is "RUS" (Russian
// nominative), "KAZ" (Kazakh) or "KAZ1" (Kazakh, January in the form used after a date).
QString fixedMonthName(const QString &table, int month);

// Day + `spaces` blanks + month name + " " + four-digit year. The month name is the interface
// language's when `language` is empty, the Kazakh table's for "KAZ" and "KAZ1", and empty for
// any other language.
QString LongDateText(const QDate &date, const QString &language = {}, int spaces = 1);

// Human-readable text of a tax-period code: "Y2024" (year), "K1 2024" (quarter), "M03 2024"
// (month), "P31012024" (day) and "P01012024-31122024" (range). `withSuffix` appends the word
// for "year" of the interface language. A blank code is returned unchanged; a malformed code
// gives as much of the text as could be built, never an exception.
QString PeriodText(const QString &code, bool withSuffix = false);

// Base64 of the text's Windows-1251 bytes (UTF-8 when the text has letters outside that code
// page), as legacy installations stored passwords.
QString MimeEncode(const QString &text);

// Inverse of MimeEncode. Text that is not Base64 is logged and gives an empty result.
QString MimeDecode(const QString &text);

// A path inside the program folder written with the leading "{PROGRAM_DIR}" token, so registry
// entries survive a move of the installation. Paths elsewhere are returned unchanged.
QString ToProgramDirToken(const QString &path, const QString &programFolder);

// Inverse of ToProgramDirToken: a leading "{PROGRAM_DIR}" (any letter case) becomes the program
// folder, and "\" separators of entries written on Windows become "/".
QString FromProgramDirToken(const QString &path, const QString &programFolder);

// The same with the program folder of the process-wide repository; before the repository is
// open the path is returned unchanged (and that is logged).
QString ToProgramDirToken(const QString &path);
QString FromProgramDirToken(const QString &path);

// The token itself.
inline constexpr const char *kProgramDirToken = "{PROGRAM_DIR}";

} // namespace orva
