#pragma once
// The findings of the whole-document check as structured items (what kind, where, the text),
// rendered as text by orva-cli and the windows alike.

#include <QList>
#include <QString>

namespace orva {

enum class CheckLineKind {
    Heading, // the report's first line
    PageCaption, // the caption of a page being checked
    DiffersFromFormula, // a calculated value differs from a fresh calculation
    RequiredMissing, // a required value is empty (with any special-check message)
    ValueMessage, // a special check of the value failed (taxpayer number, date)
    HalfFilledRow, // some, not all, of a row's all-or-nothing cells are filled
    IntegerPartTooLong, // an amount's integer part does not fit its length
    ConditionFailed, // the check script answered "222"
    InvalidValue, // the check script answered "333"
    ScriptMessage, // the check script answered a message of its own
    FormulaFailed, // the calculation formula of an element that holds a value fails
    CannotHold, // the value, or what its formula gives, is nothing the element can hold
    End, // the report's last line
};

// Where a finding is: the element, and for a cell its row as the page numbers it.
struct CheckPlace
{
    QString formId;
    QString pageCode;
    QString tag;
    QString elementName;
    int sheet = -1;
    int row = -1; // -1 for a form-level element
    QString rowLabel; // the row's number as shown on the page; empty for form-level
};

struct CheckReportLine
{
    CheckLineKind kind = CheckLineKind::Heading;
    CheckPlace place;
    QString text; // the finding itself (message, value), without the place
    bool setsError = false; // whether this finding fails the document
};

// One line of text: "name строка 3: text", "name (лист 2): text", "name: text", or the text
// alone.
QString renderCheckLine(const CheckReportLine &line);
// Every line, each ending with "\n".
QString renderCheckReport(const QList<CheckReportLine> &lines);
// A short name of the kind for machine-readable output ("differs", "required" ...).
QString checkLineKindName(CheckLineKind kind);

} // namespace orva
