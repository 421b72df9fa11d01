/*
 * Builds what the registry window shows from a prepared registry, without widgets. fill copies the
 * identification, picks the layout from the form code and version, and then, per layout, decides
 * which lines go to the pay and reduce lists, which entry fields exist and whether layout E's grid
 * is filled. kindSplit sorts a set of line indices into the two lists by amount kind. The
 * multi-registry constructor runs fill first and then lets chooseOffice replace those lists with
 * the lines of the first office's group.
 */
#include "registry/reestrview.h"

#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "repository/codetables.h"
#include "repository/referencebook.h"

#include <numeric>

namespace orva {

namespace {

constexpr StringId kToPay = 1762;
constexpr StringId kToReduce = 1763;
constexpr StringId kTaxPaidAbroad = 1741;
constexpr StringId kTaxPaidAbroadOfResident = 1841;
constexpr StringId kAdvancePayments = 1575;
constexpr StringId kBudgetCode = 1242;
constexpr StringId kAmountToPay = 1798;

// Gives indices 0 to n-1 of every amount line, so a single registry can be handed whole to
// kindSplit; a registry with no amounts gives an empty list.
QList<int> allLines(const TReestr &registry)
{
    QList<int> lines(registry.amounts.size());
    std::iota(lines.begin(), lines.end(), 0);
    return lines;
}

} // namespace

ReestrView::ReestrView(const TReestr &registry, const ReferenceBooks &books)
{
    fill(registry, books);
}

ReestrView::ReestrView(TMultiReestr &registry, const ReferenceBooks &books)
{
    fill(registry, books);
    // Office codes are collected in group order, so an index into offices is the same index that
    // GroupAt takes in chooseOffice.
    const int groups = registry.GroupCount();
    for (int i = 0; i < groups; ++i)
        offices << registry.OfficeCode(i);
    if (!offices.isEmpty())
        chooseOffice(registry, 0);
}

QString ReestrView::amountText(const QString &amount)
{
    // A text that does not parse as a number shows as the formatted zero rather than failing.
    return formatGeneral(parseNumber(amount).value_or(0), 15);
}

void ReestrView::kindSplit(const TReestr &registry, const QList<int> &lines)
{
    // Clearing first lets chooseOffice switch between offices any number of times without lines of
    // an earlier office staying in the lists.
    toPay.clear();
    toReduce.clear();
    // Kind 2 goes to the reduce list; every other kind, 0 included, goes to the pay list.
    for (const int i : lines) {
        const TReestrAmount &line = registry.amounts.at(i);
        (line.amountKind == 2 ? toReduce : toPay) << amountText(line.amount());
    }
}

void ReestrView::chooseOffice(TMultiReestr &registry, int index)
{
    if (const TMultiReestr::Group *group = registry.GroupAt(index))
        kindSplit(registry, group->lines);
}

void ReestrView::fill(const TReestr &registry, const ReferenceBooks &books)
{
    layout = layoutFor(registry.formCode, registry.version);
    // An identifier shorter than 13 characters gives an empty case number, since mid does not fail
    // past the end.
    caseNumber = registry.documentAuthorityId.mid(12, 6);
    rnn = registry.rnn;
    name = registry.name;
    currency = registry.currencyCode;
    form = registry.formCode;
    period = PeriodText(registry.PeriodString());

    // Layouts A, E and F put every line in the pay list whatever its amount kind, unlike
    // kindSplit.
    const auto everyLineToPay = [&] {
        for (const TReestrAmount &line : registry.amounts)
            toPay << amountText(line.amount());
    };
    switch (layout) {
    case ReestrLayout::Standard:
        if (currency.isEmpty())
            currency = QStringLiteral("KZT");
        payLabelId = kToPay;
        kindSplit(registry, allLines(registry));
        break;
    case ReestrLayout::A:
        if (registry.resid)
            entry = ReestrEntryField { kTaxPaidAbroad };
        everyLineToPay();
        break;
    case ReestrLayout::B:
        payLabelId = kToPay;
        // The advance-payments field, with a six-character budget code field preset, appears only
        // when resid is clear and the registry carries neither a liquidation nor an additional
        // mark.
        if (registry.resid) {
            entry = ReestrEntryField { kTaxPaidAbroadOfResident };
        } else if (registry.liquidationMark.isEmpty() && registry.additionalMark.isEmpty()) {
            entry = ReestrEntryField { kAdvancePayments };
            kbkEntry = ReestrEntryField { kBudgetCode, 6, QStringLiteral("101202") };
        }
        kindSplit(registry, allLines(registry));
        break;
    case ReestrLayout::C:
        payLabelId = kToPay;
        if (registry.resid)
            entry = ReestrEntryField { kTaxPaidAbroadOfResident };
        kindSplit(registry, allLines(registry));
        break;
    case ReestrLayout::D:
        // Layout D lists only the lines without an owner RNN, and puts all of them in the pay
        // list.
        for (const TReestrAmount &line : registry.amounts) {
            if (line.ownerRnn.isEmpty())
                toPay << amountText(line.amount());
        }
        break;
    case ReestrLayout::E: {
        payLabelId = kToPay;
        gridShown = true;
        everyLineToPay();
        // The registry's flag means "not a resident", as everywhere the special list is read.
        const KbkLookup special = books.FindbyKBKRnn(
            !registry.resid, registry.rnn, registry.formCode, registry.version);
        // A found result with an empty code counts as not found. Each grid row then keeps its own
        // line's budget code; otherwise every row gets the same special code. The date column
        // starts empty.
        const bool found = special.result == KbkLookup::Found && !special.kbk.isEmpty();
        for (const TReestrAmount &line : registry.amounts)
            grid.append({ amountText(line.amount()), found ? special.kbk : line.KBKText(), {} });
        break;
    }
    case ReestrLayout::F:
        entry = ReestrEntryField { kAmountToPay };
        everyLineToPay();
        break;
    }
    // The reduce label is set for every layout, while payLabelId keeps its default for layouts A,
    // D and F.
    reduceLabelId = kToReduce;
}

} // namespace orva
