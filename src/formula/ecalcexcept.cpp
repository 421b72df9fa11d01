/*
 * Defines the fixed reason texts a formula run can fail with, and builds the full exception
 * message from a reason and its place. The message is the reason, then the line and position in
 * brackets, then a line break and the script line.
 */
#include "formula/ecalcexcept.h"

namespace orva {

namespace {

QString fullMessage(const QString &reason, int line, int position, const QString &lineText)
{
    // A line of a script may be huge (a generated or endless input): the message shows where,
    // not all of it.
    constexpr qsizetype kShown = 200;
    // For example, a 500-character line shows only its first 200 characters followed by an
    // ellipsis.
    const QString shown
        = lineText.size() > kShown ? lineText.left(kShown) + QStringLiteral("…") : lineText;
    return reason + QStringLiteral(" [line :") + QString::number(line) + QStringLiteral(" pos: ")
        + QString::number(position) + QStringLiteral("]\r\n  ") + shown;
}

} // namespace

const QString ECalcExcept::kIndexNotClosed = QStringLiteral("\"]\" expected");
const QString ECalcExcept::kDivisionByZero = QStringLiteral("Division by zero");
const QString ECalcExcept::kNotFunction = QStringLiteral("Is not function");
const QString ECalcExcept::kAssignment = QStringLiteral("Assignment error");
const QString ECalcExcept::kScriptError = QStringLiteral("Message: script error");
const QString ECalcExcept::kBadDate = QStringLiteral("TX_DT: one date expected");
const QString ECalcExcept::kTextTooLong = QStringLiteral("Text too long");
const QString ECalcExcept::kOverflow = QStringLiteral("Floating point overflow");
const QString ECalcExcept::kTooDeep = QStringLiteral("Nesting too deep");

// The base class is built first, so fullMessage reads `reason` before it is moved into m_reason.
ECalcExcept::ECalcExcept(QString reason, int line, int position, const QString &lineText)
    : OrvaError(fullMessage(reason, line, position, lineText))
    , m_reason(std::move(reason))
    , m_line(line)
    , m_position(position)
{
}

} // namespace orva
