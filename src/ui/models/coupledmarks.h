#pragma once
// The marks of the application pages that exclude each other and lock the fields of the
// period or contract they replace. Applied when the user changes a mark (a click or Space),
// never when the focus merely passes through one; the locks follow the marks as they are.

namespace orva {

class BaseElement;

class CoupledMarks
{
public:
    // Whether the page of `box` has coupled marks in its document's version.
    static bool appliesTo(const BaseElement &box);
    // After the user set `box` (already stored) to checked or not.
    static void apply(BaseElement &box, bool checked);
    // After the user ticked the period-kind radio `radio` ("taxperiodtype1": a range of
    // dates, "taxperiodtype2": a quarter, month or year): the fields of the other kind are
    // emptied and locked, those of the chosen kind released.
    static void applyPeriodKind(BaseElement &radio, bool checked);
};

} // namespace orva
