/*
 * Turns check findings into text. Headings, page captions, end lines and half-filled-row lines
 * print their text as it stands. Every other finding is prefixed with the trimmed element name and
 * one more note: the row word with the row label when there is a label, or otherwise the sheet
 * number when the sheet is above 1. renderCheckReport joins the lines, and checkLineKindName gives
 * each kind a fixed short name.
 */
#include "formula/checkreport.h"

#include "foundation/texts/resourcestr.h"

namespace orva {

namespace {

constexpr StringId kRowWord = 450;

} // namespace

QString renderCheckLine(const CheckReportLine &line)
{
    switch (line.kind) {
    case CheckLineKind::Heading:
    case CheckLineKind::PageCaption:
    case CheckLineKind::End:
    case CheckLineKind::HalfFilledRow:
        return line.text;
    default:
        break;
    }
    QString head = line.place.elementName.trimmed();
    // The row label takes precedence over the sheet, so a cell never gets both notes; sheet 1 and
    // -1 get neither.
    if (!line.place.rowLabel.isEmpty()) {
        const QString row = GetStringOr(kRowWord, QStringLiteral("строка")).trimmed()
            + QLatin1Char(' ') + line.place.rowLabel;
        head = head.isEmpty() ? row : head + QLatin1Char(' ') + row;
    } else if (line.place.sheet > 1) {
        // A form-level value of a list: the same name stands on every sheet.
        const QString sheet = QStringLiteral("(лист %1)").arg(line.place.sheet);
        head = head.isEmpty() ? sheet : head + QLatin1Char(' ') + sheet;
    }
    // With no name and no note, the text is returned alone, without ": ".
    return head.isEmpty() ? line.text : head + QStringLiteral(": ") + line.text;
}

QString renderCheckReport(const QList<CheckReportLine> &lines)
{
    QString text;
    for (const CheckReportLine &line : lines)
        text += renderCheckLine(line) + QLatin1Char('\n');
    return text;
}

QString checkLineKindName(CheckLineKind kind)
{
    switch (kind) {
    case CheckLineKind::Heading:
        return QStringLiteral("heading");
    case CheckLineKind::PageCaption:
        return QStringLiteral("page");
    case CheckLineKind::DiffersFromFormula:
        return QStringLiteral("differs");
    case CheckLineKind::RequiredMissing:
        return QStringLiteral("required");
    case CheckLineKind::ValueMessage:
        return QStringLiteral("value");
    case CheckLineKind::HalfFilledRow:
        return QStringLiteral("half-filled-row");
    case CheckLineKind::IntegerPartTooLong:
        return QStringLiteral("integer-too-long");
    case CheckLineKind::ConditionFailed:
        return QStringLiteral("condition");
    case CheckLineKind::InvalidValue:
        return QStringLiteral("invalid-value");
    case CheckLineKind::ScriptMessage:
        return QStringLiteral("script");
    case CheckLineKind::FormulaFailed:
        return QStringLiteral("formula-failed");
    case CheckLineKind::CannotHold:
        return QStringLiteral("cannot-hold");
    case CheckLineKind::End:
        return QStringLiteral("end");
    }
    // Reached only for a value that is not one of the listed enumerators.
    return {};
}

} // namespace orva
