/*
 * Runs a payment registry through form- and version-keyed rule tables in two passes. prepare runs
 * prepareLines: recalculation filtering, the January due date and six-character codes, then a
 * layout switch in which Standard registries get the 300.00 steps, table-driven merging, sign
 * splitting and the residency code. Check_NP runs checkLines: codes from the taxpayer number and
 * then from the special list, day-15 dates, and a per-form tail that filters by amount type, sorts
 * by owner or subtracts the entered amount. Every step may throw PreparationFailure on a copy; the
 * public wrappers catch it, log it and leave the caller's registry as it was.
 */
#include "registry/reestrpreparation.h"

#include "document/decimaltext.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "registry/reestrrules.h"
#include "repository/referencebook.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <span>

namespace orva {

namespace {

using ReestrRules::FormVersions;
using ReestrRules::listed;

// A resource string id whose text heads the check-pass log message; GetStringOr falls back to the
// literal when it is not found.
constexpr StringId kCheckFailed = 1567;

// A line that cannot be prepared or checked: the pass stops and the registry stays as it was.
class PreparationFailure : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// --- The tables ------------------------------------------------------------------------------

struct LayoutRow
{
    FormVersions forms;
    ReestrLayout layout;
};
// Searched in order by layoutFor, and the first matching row decides. Forms and versions not
// listed get ReestrLayout::Standard.
constexpr LayoutRow kLayouts[] = {
    { { "220.00", "3" }, ReestrLayout::A },
    { { "220.00", "4" }, ReestrLayout::B },
    { { "220.00", "5 6 7" }, ReestrLayout::C },
    { { "601.00", "3" }, ReestrLayout::D },
    { { "560.00", "4" }, ReestrLayout::E },
    { { "550.00", "4" }, ReestrLayout::E },
    { { "520.00", "4" }, ReestrLayout::E },
    { { "500.00", "7" }, ReestrLayout::E },
    { { "201.06", "4" }, ReestrLayout::F },
};

// Returns whose recalculation lines of one kind are dropped, by the recalculation marks.
constexpr FormVersions kRecalculationLines[] = { { "931.00", "3" } };
// Returns whose first line is due on 20 January of the year after the period.
constexpr FormVersions kDueTwentiethOfJanuary[] = { { "101.10", "4" } };
// Returns whose lines need a six-character budget code and whose paired lines exclude each
// other.
constexpr FormVersions kSixCharacterCodes[] = { { "700.00", "3" } };
// Pairs of element codes. When the first code is present, one line with the second code is
// removed.
constexpr std::array<std::pair<const char *, const char *>, 2> kExcludingPairs { {
    { "s_700.00.007", "s_700.00.008" },
    { "s_700.00.011", "s_700.00.012" },
} };

// 300.00: lines dated by their amount type, "group" lines kept for the period's months, and
// liquidation returns whose lines are due on the date kept in their KBK type.
constexpr FormVersions kDatedAmountTypes[] = { { "300.00", "2" } };
// These steps are reached only through the Standard layout branch of prepareLines.
constexpr FormVersions kGroupLines[] = { { "300.00", "4 5 6 7" } };
constexpr FormVersions kLiquidationDateInKbkType[] = { { "300.00", "6 7" } };

struct MergeRow
{
    FormVersions forms;
    int mode;
    // A year whose returns merge in another mode; 0 when none.
    int otherYear = 0;
    int otherYearMode = 0;
};
// Scanned in order by mergeByTable, and only the first matching row merges. A mode of 0 still
// merges equal codes; it just has no mode 3 or mode 6 extras. For example, 431.00 v4 of year 2007
// merges in mode 6 and in any other year in mode 0.
constexpr MergeRow kMerges[] = {
    { { "400.00", "5" }, 3 },
    { { "400.00", "6 7 8" }, 6 },
    { { "421.00", "4" }, 0 },
    { { "421.00", "6 7 8" }, 6 },
    { { "431.00", "4" }, 0, 2007, 6 },
    { { "431.00", "8" }, 6 },
};

constexpr FormVersions kSignSplitStandard[] = { { "410.00", "4" } };
// The first line's budget code by residency.
constexpr FormVersions kFirstLineCodeByResidency[] = { { "200.00", "6" } };

// Check pass.
constexpr FormVersions kCodeByTaxpayerNumber[] = {
    { "101.01", "2 3" },
    { "101.02", "2 3" },
    { "101.03", "2 3" },
    { "101.04", "2 3" },
    { "940.00", "3" },
};
struct DifferencesRow
{
    FormVersions forms;
    std::array<const char *, 3> elements; // the third is left alone in liquidation returns
};
constexpr DifferencesRow kDayFifteenForDifferences[] = {
    { { "201.00", "4" },
        { "lok_razn_a_s_201.00.008w", "lok_razn_b_s_201.00.008w", "lok_razn_c_s_201.00.008w" } },
    { { "201.04", "4" },
        { "lok_razn_a_s_201.04.002w", "lok_razn_b_s_201.04.002w", "lok_razn_c_s_201.04.002w" } },
};
// Returns whose line "w1" keeps its own code when the special taxpayers' list gives one.
constexpr FormVersions kOwnCodeForW1[] = { { "100.00", "7" }, { "160.00", "7" } };
constexpr FormVersions kOnlyAmountTypeZero[] = { { "601.00", "2" } };
constexpr FormVersions kSortByOwner[] = { { "601.00", "3" } };
constexpr FormVersions kEntrySubtracted[] = { { "220.00", "3" } };

// Wraps ReestrRules::listed with the registry's own form code and version.
bool is(std::span<const FormVersions> rows, const TReestr &registry)
{
    return listed(rows, registry.formCode, registry.version);
}

// --- Helpers ---------------------------------------------------------------------------------

template <typename Predicate> void removeLines(TReestr &registry, Predicate predicate)
{
    // Edits registry.amounts in place and keeps the order of the remaining lines.
    registry.amounts.removeIf(predicate);
}

QString sum(const QString &a, const QString &b)
{
    // Exact decimal addition of two amount texts, for example "10.5" and "-3" giving "7.5".
    decimal::Sum total;
    total.add(a);
    total.add(b);
    return total.text();
}

QString negated(const QString &amount)
{
    // Flips the sign by text. "-5" becomes "5", "5" becomes "-5", and "0" stays "0" so no "-0" is
    // produced.
    if (amount.startsWith(QLatin1Char('-')))
        return amount.mid(1);
    return amount == QLatin1String("0") ? amount : QLatin1Char('-') + amount;
}

QDate requireDate(const TReestrAmount &line, const QString &text, const char *what)
{
    // Throws rather than returning an invalid date. The message names the field, the text and the
    // element code, and the wrapper's catch turns it into a failed outcome.
    const QDate date = parseDate(text.trimmed());
    if (!date.isValid())
        throw PreparationFailure(QStringLiteral("%1 \"%2\" строки %3 не является датой")
                                     .arg(QLatin1String(what), text, line.elementCode));
    return date;
}

// --- Preparation steps -----------------------------------------------------------------------

void recalculationLines(TReestr &registry)
{
    // Either mark means the return is a changed recalculation. Then the "931.11" lines are dropped
    // and the "931.12" lines stay; with neither mark it is the other way round.
    const bool changed = !registry.changedRecalculationMark.isEmpty()
        || !registry.additionalToChangedRecalculationMark.isEmpty();
    const QString dropped = changed ? QStringLiteral("931.11") : QStringLiteral("931.12");
    // Matches by substring of the element code, so any element whose code contains the text is
    // removed.
    removeLines(
        registry, [&](const TReestrAmount &line) { return line.elementCode.contains(dropped); });
}

void dueTwentiethOfJanuary(TReestr &registry)
{
    if (registry.amounts.isEmpty())
        return;
    // A return is paid in the year after its period, whenever it is filed; without a period
    // year only today's year is left.
    const int year = registry.year > 0 ? registry.year + 1 : Clock::current().today().year();
    // Only the first line is re-dated; the others keep their dates.
    registry.amounts.first().payDate
        = QStringLiteral("20.01.") + QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
}

void sixCharacterCodes(TReestr &registry)
{
    // Text length is checked, not the number, so "101202" is kept while "10120" or " 101202" is
    // removed.
    removeLines(registry, [](const TReestrAmount &line) { return line.KBKText().size() != 6; });
    for (const auto &[present, excluded] : kExcludingPairs) {
        const auto has = [&](const char *code) {
            return std::find_if(registry.amounts.cbegin(), registry.amounts.cend(),
                [&](const TReestrAmount &line) { return line.elementCode == QLatin1String(code); });
        };
        // The excluded code is looked up only when its partner code is present.
        if (has(present) == registry.amounts.cend())
            continue;
        const auto first = has(excluded);
        if (first != registry.amounts.cend())
            registry.amounts.erase(first);
    }
}

// The months a return's period covers, with their year; empty when it has neither a quarter
// nor a month.
QList<QPair<int, int>> periodMonths(const TReestr &registry)
{
    QList<QPair<int, int>> months;
    // Worked example: quarter 2 gives months 4, 5 and 6 of registry.year. A quarter of 0 falls
    // back to the month; any other quarter value gives an empty list.
    if (registry.quarter >= 1 && registry.quarter <= 4) {
        for (int m = 3 * registry.quarter - 2; m <= 3 * registry.quarter; ++m)
            months.append({ m, registry.year });
    } else if (registry.quarter == 0 && registry.month >= 1 && registry.month <= 12) {
        months.append({ registry.month, registry.year });
    }
    return months;
}

void form300Lines(TReestr &registry)
{
    if (is(kDatedAmountTypes, registry)) {
        const QDate today = Clock::current().today();
        // Lines whose amount type is a date on or after today are removed. Amount types that are
        // not dates are kept.
        removeLines(registry, [&](const TReestrAmount &line) {
            const QDate date = parseDate(line.amountType.trimmed());
            return date.isValid() && date >= today;
        });
    }
    if (is(kGroupLines, registry)) {
        QList<TReestrAmount> others;
        QList<TReestrAmount> group;
        for (const TReestrAmount &line : std::as_const(registry.amounts))
            (line.amountType == QLatin1String("group") ? group : others).append(line);
        const QList<QPair<int, int>> months = periodMonths(registry);
        // With no period months, every group line passes the month filter below. That case is only
        // logged, not failed.
        if (months.isEmpty() && !group.isEmpty()) {
            AddLogMessage(QStringLiteral("[TfmData] Период реестра %1 (%2) не задан ни кварталом, "
                                         "ни месяцем: все строки \"group\" (%3) оставлены")
                              .arg(registry.formCode, registry.PeriodString())
                              .arg(group.size()),
                {}, LogError);
        }
        QList<TReestrAmount> kept;
        for (const TReestrAmount &line : std::as_const(group)) {
            // A group line whose pay date is not a date throws, so the whole preparation fails and
            // the registry is left as filled.
            const QDate date = requireDate(line, line.payDate, "Срок уплаты");
            if (!months.isEmpty() && !months.contains(qMakePair(date.month(), date.year())))
                continue;
            // Amounts to two tax offices never become one line.
            const auto same = std::find_if(kept.begin(), kept.end(), [&](const TReestrAmount &k) {
                return k.KBK() == line.KBK() && k.payDate == line.payDate
                    && k.officeIndex == line.officeIndex;
            });
            // The first kept line of a key carries the running sum, for example 100 and 50 on the
            // same code, date and office give one line of 150.
            if (same == kept.end())
                kept.append(line);
            else
                same->setAmount(sum(same->amount(), line.amount()));
        }
        // Reorders the registry: non-group lines first, then the merged group lines.
        registry.amounts = others + kept;
    }
    if (is(kLiquidationDateInKbkType, registry) && !registry.liquidationMark.isEmpty()) {
        for (TReestrAmount &line : registry.amounts) {
            // Only a date is ever a due date; other KBK types leave the line's own.
            if (parseDate(line.kbkType.trimmed()).isValid())
                line.payDate = line.kbkType.trimmed();
        }
    }
}

void mergeByTable(TReestr &registry)
{
    for (const MergeRow &row : kMerges) {
        if (!listed(std::span(&row.forms, 1), registry.formCode, registry.version))
            continue;
        // The year override applies only when the row names a year and the registry's year equals
        // it.
        const bool other = row.otherYear != 0 && registry.year == row.otherYear;
        ReestrPreparation::MergeAmountLines(registry, other ? row.otherYearMode : row.mode);
        // Stops after the first matching row, so a form is never merged twice.
        return;
    }
}

void firstLineCodeByResidency(TReestr &registry)
{
    if (registry.amounts.isEmpty())
        return;
    // The code depends only on resid, and only the first line is changed.
    registry.amounts.first().SetKBK(
        registry.resid ? QStringLiteral("101205") : QStringLiteral("101202"));
}

// --- Check pass steps ------------------------------------------------------------------------

void codeByTaxpayerNumber(TReestr &registry)
{
    const QString &rnn = registry.rnn;
    // Index 4 is read below, so a shorter number cannot pick a code and the pass fails.
    if (rnn.size() < 5)
        throw PreparationFailure(
            QStringLiteral("РНН \"%1\" короче пяти символов: бюджетный код не выбран").arg(rnn));
    const QChar fifth = rnn.at(4);
    QString code;
    // Worked example: "60040..." has '4' as its fifth character and gives "101202". A fifth
    // character of '0' or '9' gives "101102" when resid is set, otherwise "101101".
    if (fifth == QLatin1Char('0') || fifth == QLatin1Char('9'))
        code = registry.resid ? QStringLiteral("101102") : QStringLiteral("101101");
    else if (fifth >= QLatin1Char('1') && fifth <= QLatin1Char('8'))
        code = QStringLiteral("101202");
    else
        throw PreparationFailure(
            QStringLiteral("Пятый символ РНН \"%1\" не цифра: бюджетный код не выбран").arg(rnn));
    for (TReestrAmount &line : registry.amounts) {
        // Lines whose KBK type is "notchange" keep their code in this step.
        if (line.kbkType != QLatin1String("notchange"))
            line.SetKBK(code);
    }
}

void dayFifteenForDifferences(TReestr &registry, const DifferencesRow &row)
{
    // Applies only to periods of the third or fourth quarter of 2005 that have a period string.
    if (registry.PeriodString().isEmpty() || registry.year != 2005
        || (registry.quarter != 3 && registry.quarter != 4))
        return;
    // A liquidation return uses only the first two elements of the row, leaving the third alone.
    const qsizetype count = registry.liquidationMark.isEmpty() ? 3 : 2;
    for (TReestrAmount &line : registry.amounts) {
        for (qsizetype i = 0; i < count; ++i) {
            if (line.elementCode == QLatin1String(row.elements.at(i))) {
                // Keeps everything from the fourth character on, so "30.09.2005" becomes
                // "15.09.2005". This assumes the date is in "dd.mm.yyyy" form.
                line.payDate = QStringLiteral("15.") + line.payDate.mid(3);
                break;
            }
        }
    }
}

qint64 ownerNumber(const TReestrAmount &line)
{
    bool ok = false;
    // Leading and trailing spaces are ignored; any other non-digit text throws and fails the check
    // pass.
    const qint64 number = line.ownerRnn.trimmed().toLongLong(&ok);
    if (!ok)
        throw PreparationFailure(QStringLiteral("РНН владельца \"%1\" строки %2 не является числом")
                                     .arg(line.ownerRnn, line.elementCode));
    return number;
}

void subtractEntry(TReestr &registry, const QString &entry)
{
    // Nothing is subtracted when resid is unset, when there are no lines or when the entry is
    // blank. This is the usual send case, where the entry is empty.
    if (registry.amounts.isEmpty() || !registry.resid || entry.trimmed().isEmpty())
        return;
    const std::optional<QString> number = decimal::fixedNotation(entry.trimmed());
    if (!number)
        throw PreparationFailure(
            QStringLiteral("Введённая сумма \"%1\" не является числом").arg(entry));
    TReestrAmount &first = registry.amounts.first();
    // Worked example: first amount "1000" and entry "250.5" give "749.5". The result can go below
    // zero.
    first.setAmount(sum(first.amount(), negated(*number)));
}

} // namespace

ReestrLayout layoutFor(const QString &formCode, const QString &version)
{
    for (const LayoutRow &row : kLayouts) {
        // Each row is tested on its own, so the first row that lists the form and version wins.
        if (listed(std::span(&row.forms, 1), formCode, version))
            return row.layout;
    }
    return ReestrLayout::Standard;
}

ReestrPreparation::ReestrPreparation(const ReferenceBooks &books)
    : m_books(books)
{
}

void ReestrPreparation::prepareLines(TReestr &registry) const
{
    if (is(kRecalculationLines, registry))
        recalculationLines(registry);
    if (is(kDueTwentiethOfJanuary, registry))
        dueTwentiethOfJanuary(registry);
    if (is(kSixCharacterCodes, registry))
        sixCharacterCodes(registry);
    // The switch covers every ReestrLayout value. The three steps above run for every layout,
    // before the layout-specific ones.
    switch (layoutFor(registry.formCode, registry.version)) {
    case ReestrLayout::Standard:
        form300Lines(registry);
        mergeByTable(registry);
        if (is(kSignSplitStandard, registry))
            SignSplit(registry);
        if (is(kFirstLineCodeByResidency, registry))
            firstLineCodeByResidency(registry);
        break;
    case ReestrLayout::B:
    case ReestrLayout::C:
        SignSplit(registry);
        break;
    case ReestrLayout::A:
    case ReestrLayout::D:
    case ReestrLayout::E:
    case ReestrLayout::F:
        break;
    }
}

PreparationOutcome ReestrPreparation::prepare(TReestr &registry) const
{
    // All steps work on this copy, so a throw partway through leaves no half-done changes in the
    // caller's registry.
    TReestr work = registry;
    try {
        prepareLines(work);
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("[TfmData.Create] Реестр %1 (%2) не подготовлен, оставлен "
                                     "как заполнен: ")
                          .arg(registry.formCode, registry.documentId)
                + error.message(),
            {}, LogError);
        return { false, error.message() };
    }
    // Reached only when every step succeeded.
    registry = std::move(work);
    return {};
}

PreparationOutcome ReestrPreparation::prepare(TMultiReestr &registry) const
{
    // Runs the single-registry pass on the base part. Groups are invalidated whether or not the
    // pass succeeded.
    const PreparationOutcome outcome = prepare(static_cast<TReestr &>(registry));
    registry.invalidateGroups();
    return outcome;
}

void ReestrPreparation::checkLines(TReestr &registry, const QString &entry) const
{
    // This step runs first, so the special list below can replace its codes, including those of
    // "notchange" lines.
    if (is(kCodeByTaxpayerNumber, registry))
        codeByTaxpayerNumber(registry);
    for (const DifferencesRow &row : kDayFifteenForDifferences) {
        if (listed(std::span(&row.forms, 1), registry.formCode, registry.version))
            dayFifteenForDifferences(registry, row);
    }
    // The special taxpayers' list is keyed by residency; the registry's flag means "not a
    // resident".
    const KbkLookup special
        = m_books.FindbyKBKRnn(!registry.resid, registry.rnn, registry.formCode, registry.version);
    // When the list gives a code, it replaces the code of every line. For 100.00 and 160.00 v7,
    // element "w1" gets "101105" instead.
    if (special.result == KbkLookup::Found && !special.kbk.isEmpty()) {
        const bool ownW1 = is(kOwnCodeForW1, registry);
        for (TReestrAmount &line : registry.amounts)
            line.SetKBK(ownW1 && line.elementCode == QLatin1String("w1") ? QStringLiteral("101105")
                                                                         : special.kbk);
    }
    if (is(kOnlyAmountTypeZero, registry)) {
        for (TReestrAmount &line : registry.amounts) {
            // An empty amount type counts as "0" and is written back, so it survives the filter
            // below.
            if (line.amountType.isEmpty())
                line.amountType = QStringLiteral("0");
        }
        removeLines(registry,
            [](const TReestrAmount &line) { return line.amountType != QLatin1String("0"); });
        // Returning here skips the owner sort and the entry subtraction for this form.
        return;
    }
    if (is(kSortByOwner, registry)) {
        QList<QPair<qint64, TReestrAmount>> owned;
        for (TReestrAmount &line : registry.amounts) {
            // An empty owner is stored as "0" and sorts as owner 0. A non-numeric owner throws and
            // fails the pass.
            if (line.ownerRnn.isEmpty())
                line.ownerRnn = QStringLiteral("0");
            owned.append({ ownerNumber(line), line });
        }
        // A stable sort keeps the existing order of lines that have the same owner number.
        std::stable_sort(owned.begin(), owned.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
        registry.amounts.clear();
        for (const auto &[number, line] : std::as_const(owned))
            registry.amounts.append(line);
        return;
    }
    if (is(kEntrySubtracted, registry))
        subtractEntry(registry, entry);
}

PreparationOutcome ReestrPreparation::Check_NP(TReestr &registry, const QString &entry) const
{
    TReestr work = registry;
    try {
        checkLines(work, entry);
    } catch (const OrvaError &error) {
        AddLogMessage(GetStringOr(kCheckFailed, QStringLiteral("Ошибка проверки реестра:"))
                + QStringLiteral(" TfmData.Check_NP ") + error.message(),
            {}, LogError);
        return { false, error.message() };
    }
    registry = std::move(work);
    return {};
}

PreparationOutcome ReestrPreparation::Check_NP(TMultiReestr &registry, const QString &entry) const
{
    const PreparationOutcome outcome = Check_NP(static_cast<TReestr &>(registry), entry);
    registry.invalidateGroups();
    return outcome;
}

void ReestrPreparation::MergeAmountLines(TReestr &registry, int mode)
{
    QList<TReestrAmount> &lines = registry.amounts;
    // Only an empty code text is removed here. Codes that are not numbers have a KBK of 0 and are
    // removed after the merge.
    lines.removeIf([](const TReestrAmount &line) { return line.KBKText().isEmpty(); });
    if (lines.isEmpty())
        return;
    // Stable: which line of a merge survives decides its element code, amount type and office.
    std::stable_sort(lines.begin(), lines.end(),
        [](const TReestrAmount &a, const TReestrAmount &b) { return a.KBK() < b.KBK(); });

    // Lines are marked dead instead of erased while the loop runs, so the indexes held in `taken`
    // stay valid.
    QList<bool> alive(lines.size(), true);
    for (qsizetype runStart = 0; runStart < lines.size();) {
        qsizetype runEnd = runStart;
        // Because the lines are sorted, each run holds every line with that code number.
        while (runEnd < lines.size() && lines.at(runEnd).KBK() == lines.at(runStart).KBK())
            ++runEnd;
        const QString &runType = lines.at(runStart).amountType;
        // The line taken last for each payment date, amount kind and tax office.
        QHash<QString, qsizetype> taken;
        for (qsizetype i = runStart; i < runEnd; ++i) {
            TReestrAmount &line = lines[i];
            // In mode 3, a line whose amount type differs from the run's first line skips the
            // merge and stays a line of its own.
            if (mode == 3 && line.amountType != runType)
                continue;
            // Newlines keep the three parts of the key from running together, so two different
            // keys cannot produce the same text.
            const QString key = line.payDate + QLatin1Char('\n') + QString::number(line.amountKind)
                + QLatin1Char('\n') + QString::number(int(line.officeIndex));
            const auto earlier = taken.constFind(key);
            if (earlier != taken.cend()) {
                // The later line takes the sum and the earlier one dies. Worked example: 10, 20
                // and 5 on one key leave only the third line, with 35.
                line.setAmount(sum(lines.at(*earlier).amount(), line.amount()));
                alive[*earlier] = false;
            }
            taken.insert(key, i);
        }
        runStart = runEnd;
    }
    QList<TReestrAmount> merged;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Dead lines are dropped here, and so are lines with code 0, whether their text was "0" or
        // not a number.
        if (alive.at(i) && lines.at(i).KBK() != 0)
            merged.append(lines.at(i));
    }
    lines = merged;

    // Mode 6 re-dates only liquidation returns, and only when their due date parses. Every
    // remaining line then takes that date.
    if (mode == 6 && !registry.liquidationMark.isEmpty()
        && parseDate(registry.liquidationDueDate.trimmed()).isValid()) {
        for (TReestrAmount &line : lines)
            line.payDate = registry.liquidationDueDate.trimmed();
    }
}

void ReestrPreparation::SignSplit(TReestr &registry)
{
    for (TReestrAmount &line : registry.amounts) {
        // The sign is read from the text. For example, "-15" becomes "15" with kind 2, while "0"
        // and "15" get kind 1.
        if (line.amount().startsWith(QLatin1Char('-'))) {
            line.setAmount(line.amount().mid(1));
            line.amountKind = 2;
        } else {
            line.amountKind = 1;
        }
    }
}

} // namespace orva
