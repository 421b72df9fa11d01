#pragma once
// What each operator of the expression language does to two values (or one, for the sign).

#include "formula/calctokenizer.h"
#include "formula/calcvalue.h"

namespace orva {

// An operator that cannot give a result; the evaluator adds the place.
struct CalcFault
{
    const QString &reason;
};

class CalcOperators
{
public:
    // The longest text an operator, an argument list or a name may build (repetition with
    // "*", joining with "&" and "+"); beyond it the run fails with "Text too long", so no
    // script can fill the memory.
    static constexpr qsizetype kMaxTextLength = 1 << 20;

    // "+", "-", "&", "*", "/", "|" and the comparisons; throws CalcFault.
    static CalcValue apply(CalcOp op, const CalcValue &a, const CalcValue &b);

    // The sign "-": a number changes its sign in the text, anything else stays as it is.
    static CalcValue negate(const CalcValue &value);

    // Ordinal order of two texts, by their Windows-1251 bytes (the order stored formulas were
    // written for); texts with equal bytes are ordered by their characters. <0, 0 or >0.
    static int compareOrdinal(const QString &a, const QString &b);
};

} // namespace orva
