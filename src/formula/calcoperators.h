#pragma once
// What each operator of the expression language does to two values (or one, for the sign).

#include "formula/calctokenizer.h"
#include "formula/calcvalue.h"

#include <cmath>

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

    // Whether apply on two kept numbers is applyToNumbers (every operator but "&").
    static bool takesNumbers(CalcOp op)
    {
        return op >= CalcOp::Plus && op <= CalcOp::Ge && op != CalcOp::Amp;
    }
    static bool isComparison(CalcOp op) { return op >= CalcOp::Eq && op <= CalcOp::Ge; }
    // apply on two kept numbers, before its result is kept (CalcValue::fromNumber): the
    // arithmetic result, or 1 or 0 for a comparison. False where apply fails (division by
    // zero, overflow), which apply then reports.
    static bool applyToNumbers(
        CalcOp op, const long double &x, const long double &y, long double &result)
    {
        switch (op) {
        case CalcOp::Plus:
            result = x + y;
            break;
        case CalcOp::Minus:
            result = x - y;
            break;
        case CalcOp::Star:
            result = x * y;
            break;
        case CalcOp::Slash:
            if (y == 0)
                return false;
            result = x / y;
            break;
        case CalcOp::Bar:
            if (y == 0)
                return false;
            // rintl in the default rounding mode: halves go to the even neighbour.
            result = std::rint(x / y);
            break;
        default:
            // Numbers compare at four decimals' scale, as the comparison of their readings.
            result = compareNumbers(op, x * 10000.0L, y * 10000.0L) ? 1 : 0;
            return true;
        }
        return std::isfinite(result);
    }

    // The sign "-": a number changes its sign in the text, anything else stays as it is.
    static CalcValue negate(const CalcValue &value);

    // Ordinal order of two texts, by their Windows-1251 bytes (the order stored formulas were
    // written for); texts with equal bytes are ordered by their characters. <0, 0 or >0.
    static int compareOrdinal(const QString &a, const QString &b);

private:
    static bool compareNumbers(CalcOp op, long double p, long double q)
    {
        switch (op) {
        case CalcOp::Eq:
            return p == q;
        case CalcOp::Ne:
            return p != q;
        case CalcOp::Le:
            return !(p > q);
        case CalcOp::Ge:
            return p >= q;
        case CalcOp::Lt:
            return !(p >= q);
        case CalcOp::Gt:
            return p > q;
        default:
            return false;
        }
    }
};

} // namespace orva
