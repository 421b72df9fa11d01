#pragma once
// The passes a filled payment registry goes through before it is shown or sent: the
// preparation (lines removed, merged, re-dated and re-coded by form and version) and the send's
// check pass. Both work on a copy and change the caller's registry only when they succeed.

#include "registry/multireestr.h"
#include "registry/reestr.h"

#include <QString>

namespace orva {

class ReferenceBooks;

// How the registry window arranges a registry, chosen by form and version.
enum class ReestrLayout {
    Standard,
    A, // 220.00 v3: everything to pay, an entry field for residents
    B, // 220.00 v4: sign split, entry fields by residency and kind of return
    C, // 220.00 v5-7: sign split, an entry field for residents
    D, // 601.00 v3: only lines without an owner
    E, // 520.00, 550.00, 560.00 v4 and 500.00 v7: a grid with a payment date per line
    F, // 201.06 v4: an entry field for the amount to pay
};
ReestrLayout layoutFor(const QString &formCode, const QString &version);

// What became of a pass. On failure the registry is exactly as it was before the pass.
struct PreparationOutcome
{
    bool ok = true;
    QString failure; // why the pass stopped; empty on success
};

class ReestrPreparation
{
public:
    // `books` gives the budget codes of special taxpayers; it must outlive the object.
    explicit ReestrPreparation(const ReferenceBooks &books);

    // Prepares a freshly filled registry for the registry window and for sending. On failure
    // (a date that is not a date, ...) the failure is logged and the registry is unchanged.
    // "Today" comes from Clock::current().
    PreparationOutcome prepare(TReestr &registry) const;
    PreparationOutcome prepare(TMultiReestr &registry) const;

    // The send's check pass over a prepared registry: budget codes by taxpayer number and by
    // the special taxpayers' list, day 15 for differences, the owners of 601.00 returns and the
    // amount entered for 220.00 v3. `entry` is the text of the window's entry field; empty
    // means nothing to subtract (the send never shows the window). On failure the failure is
    // logged at level 1 and the registry is unchanged.
    PreparationOutcome Check_NP(TReestr &registry, const QString &entry = {}) const;
    PreparationOutcome Check_NP(TMultiReestr &registry, const QString &entry = {}) const;

    // Merges the lines of equal budget code: modes 0, 3 (lines of another amount type than
    // the first of their code stay apart) and 6 (a liquidation return's lines take its due
    // date). Lines are sorted stably by budget code; within a code, lines of the same payment
    // date, amount kind and tax office become one, the last of them carrying the sum. Lines
    // without a budget code, or whose code is not a number, are removed.
    static void MergeAmountLines(TReestr &registry, int mode);

    // Every line of zero or more gets amount kind 1 (to pay); a negative line is negated and
    // gets kind 2 (to reduce).
    static void SignSplit(TReestr &registry);

private:
    void prepareLines(TReestr &registry) const;
    void checkLines(TReestr &registry, const QString &entry) const;

    const ReferenceBooks &m_books;
};

} // namespace orva
