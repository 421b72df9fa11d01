#pragma once
// The error of a formula run: what went wrong and where, as the repository's authors see it.

#include "foundation/orvaerror.h"

namespace orva {

class ECalcExcept : public OrvaError
{
public:
    // `reason` is the bare message ("Division by zero"); `line` is the 0-based index of the
    // script line, `position` the 1-based column of the token at fault, `lineText` that line.
    ECalcExcept(QString reason, int line, int position, const QString &lineText);

    // The message without the position suffix.
    const QString &reason() const noexcept { return m_reason; }
    int line() const noexcept { return m_line; }
    int position() const noexcept { return m_position; }

    // The messages a run can fail with.
    static const QString kIndexNotClosed; // "\"]\" expected"
    static const QString kDivisionByZero;
    static const QString kNotFunction; // "," in a plain parenthesis
    static const QString kAssignment; // identifier statement without "="
    static const QString kScriptError; // missing THEN/ELSE, unexpected token
    static const QString kBadDate; // TX_DT with more than one argument
    static const QString kTextTooLong; // text repetition beyond the size limit
    static const QString kOverflow; // a numeric result out of range
    static const QString kTooDeep; // nesting beyond the depth limit

private:
    QString m_reason;
    int m_line;
    int m_position;
};

} // namespace orva
