/*
 * Holds the form-and-version rule tables that the registry code asks about, along with small
 * lookups over them. Each row names a form code and either a space-separated list of versions or
 * nullptr for every version. listed and hasVersion decide whether a row matches, and each public
 * function scans its table in order and answers from the first matching row, or from a fixed
 * default. These functions keep no state between calls and can be called in any order.
 */
#include "registry/reestrrules.h"

#include <QLatin1String>
#include <QStringList>

#include <span>

namespace orva::ReestrRules {

bool hasVersion(const char *versions, const QString &version)
{
    // nullptr means the row applies to every version. That is also how a nullptr month list comes
    // to mean every month through inList.
    if (versions == nullptr)
        return true;
    // Versions must match whole words, so "5 6 7" matches "6" but not "66" or " 6".
    for (const QString &listed : QString::fromLatin1(versions).split(QLatin1Char(' ')))
        if (listed == version)
            return true;
    return false;
}

bool listed(std::span<const FormVersions> rows, const QString &form, const QString &version)
{
    for (const FormVersions &row : rows) {
        // The form code must match exactly; there is no prefix matching.
        if (form == QLatin1String(row.form) && hasVersion(row.versions, version))
            return true;
    }
    return false;
}

namespace {

// Forms of this series keep their declared month whatever the quarter, except those listed.
constexpr const char *kMonthKeepingSeries = "7";
// A version of nullptr makes this row match the empty version that quarterSetsMonth passes.
constexpr FormVersions kQuarterMovesMonthAnyway[] = { { "710.00", nullptr } };

constexpr FormVersions kInstalmentsBetweenDates[] = { { "201.07", "4 7" } };

struct OfficeRule
{
    FormVersions forms;
    OfficeFromStruct rule;
};
// Scanned in order; forms and versions not listed get OfficeFromStruct::None.
constexpr OfficeRule kOfficeRules[] = {
    { { "431.00", "1 4 5 6 7 8" }, OfficeFromStruct::Struct },
    { { "421.00", "1 4 5 6 7" }, OfficeFromStruct::Struct },
    { { "421.00", "8" }, OfficeFromStruct::StructElseCode2 },
};

struct MoveRule
{
    FormVersions forms;
    const char *element;
    const char *kbk;
};
// A line matches only when the form and version, the element code and the budget code text all
// match.
constexpr MoveRule kTwentiethOfNextMonth[] = {
    { { "810.00", "4 6" }, "_810.01.009ww", "105404" },
};

constexpr FormVersions kContractDataMeansUnderContract[] = {
    { "580.00", "4 5" },
    { "540.00", "4 5" },
    { "530.00", "3 4 5" },
    { "700.00", "5" },
    { "201.00", "5" },
    { "651.00", "4" },
    { "641.00", "4" },
    { "102.01", "4" },
    { "510.00", "4" },
};

constexpr FormVersions kNeedsQuarter[] = { { "101.06", nullptr } };
// Every version but these drops a zero amount.
constexpr FormVersions kKeepsZeroAmount[] = { { "400.00", "5 6 7" } };
// Used with kKeepsZeroAmount: 400.00 drops a zero amount in every version except 5, 6 and 7, and
// no other form drops one.
constexpr const char *kDropsZeroAmountForm = "400.00";
constexpr FormVersions kAmountTypeFromForm[] = { { "400.00", nullptr } };
constexpr FormVersions kCellLinesAlwaysCount[] = { { "421.00", "6 7" } };

struct GateRule
{
    FormVersions forms;
    const char *elements; // space-separated
    ElementGate gate;
};
// Not constexpr, because its rows hold QString values built by QStringLiteral.
const GateRule kGates[] = {
    { { "201.03", "5" }, "a_s_201.03.006 a_s_201.03.008 a_s_201.03.010",
        { QStringLiteral("page_201030100004"), QStringLiteral("np_month"),
            QStringLiteral("09|9|") } },
    { { "201.03", "5" }, "b_s_201.03.006 b_s_201.03.008 b_s_201.03.010",
        { QStringLiteral("page_201030100004"), QStringLiteral("np_month"),
            QStringLiteral("03|3|") } },
};

struct VariationRow
{
    FormVersions forms;
    VariationRule rule;
    const char *page;
    const char *tag;
};
// The first row matching the form and version gives the condition; other forms get a default-built
// VariationCondition.
constexpr VariationRow kVariations[] = {
    { { "201.00", "5" }, VariationRule::FourthQuarter2006, "page_201000100003", "s_9" },
    { { "201.04", "5" }, VariationRule::WhenFlagSet, "page_201040100001", "f_s_6" },
};

struct KbkRow
{
    FormVersions forms;
    const char *element; // nullptr: every other element of the forms
    KbkChoice choice;
};
// First match wins.
constexpr KbkRow kKbkChoices[] = {
    { { "100.00", "6" }, "s_100.00.047", KbkChoice::ListedElseByFlag },
    { { "160.00", "6" }, "s_160.00.053", KbkChoice::ListedElseByFlag },
    { { "170.00", "6" }, "s_170.00.051", KbkChoice::ListedElseByFlag },
    { { "100.00", "6" }, "w1", KbkChoice::ListedElseNonResident },
    { { "160.00", "6" }, "w1", KbkChoice::ListedElseNonResident },
    { { "170.00", "6" }, "w1", KbkChoice::ListedElseNonResident },
    { { "100.00", "6" }, "s_100.00.045", KbkChoice::NonResidentListOnly },
    { { "160.00", "6" }, "s_160.00.051", KbkChoice::NonResidentListOnly },
    { { "170.00", "6" }, "s_170.00.049", KbkChoice::NonResidentListOnly },
    { { "100.00", "6" }, nullptr, KbkChoice::Declared },
    { { "160.00", "6" }, nullptr, KbkChoice::Declared },
    { { "170.00", "6" }, nullptr, KbkChoice::Declared },
    { { "100.00", "7" }, "s_100.00.049", KbkChoice::NonResidentListed },
    { { "160.00", "7" }, "s_160.00.050", KbkChoice::NonResidentListed },
    { { "100.00", nullptr }, nullptr, KbkChoice::ByResidency },
    { { "160.00", nullptr }, nullptr, KbkChoice::ByResidency },
    { { "170.00", nullptr }, nullptr, KbkChoice::ByResidency },
};

constexpr FormVersions kLiquidationDateForRegistry[] = {
    { "400.00", "6 7" },
    { "421.00", "6 7" },
};
// ... and this form when its period code names this year.
constexpr const char *kLiquidationDateForm = "431.00";
// Matched as a substring of the period code, so any period code that contains these four
// characters counts.
constexpr const char *kLiquidationDateYear = "2007";

struct LiquidationRow
{
    FormVersions forms;
    LiquidationRule rule;
};
// Forms not listed get LiquidationRule::Generic. The "111" rows match only a version that is
// literally "111".
constexpr LiquidationRow kLiquidationRules[] = {
    { { "300.00", "5" }, LiquidationRule::RvkidUnlessLater },
    { { "300.00", "6 7" }, LiquidationRule::TenWorkingDaysToKbkType },
    { { "201.03", "4" }, LiquidationRule::HalfYear },
    { { "201.00", "4" }, LiquidationRule::ByMonthOfQuarter },
    { { "201.04", "4" }, LiquidationRule::ByMonthOfQuarter },
    { { "201.00", "111" }, LiquidationRule::None },
    { { "201.04", "111" }, LiquidationRule::None },
};

// Which elements take the liquidation date, by the month of the authority's date.
struct LiquidationElements
{
    LiquidationRule rule;
    const char *months; // space-separated; nullptr: every month
    const char *takes; // space-separated elements
    const char *dropped;
};
constexpr LiquidationElements kLiquidationElements[] = {
    { LiquidationRule::HalfYear, "10 11 12", "b_s_201.03.006 b_s_201.03.008 b_s_201.03.010", "" },
    { LiquidationRule::HalfYear, "1 2 3 4 5 6 7 8 9",
        "a_s_201.03.006 a_s_201.03.008 a_s_201.03.010",
        "b_s_201.03.006 b_s_201.03.008 b_s_201.03.010" },
    { LiquidationRule::ByMonthOfQuarter, nullptr,
        "lok_razn_d_s_201.00.008w lok_razn_a_s_201.04.004w lok_razn_b_s_201.04.004w", "" },
    { LiquidationRule::ByMonthOfQuarter, "1 4 7 10",
        "a_s_201.00.006 lok_razn_a_s_201.00.008w a_s_201.00.010 lok_razn_a_s_201.04.002w",
        "b_s_201.00.006 lok_razn_b_s_201.00.008w b_s_201.00.010 lok_razn_b_s_201.04.002w "
        "c_s_201.00.006 lok_razn_c_s_201.00.008w c_s_201.00.010 lok_razn_c_s_201.04.002w" },
    { LiquidationRule::ByMonthOfQuarter, "2 5 8 11",
        "b_s_201.00.006 lok_razn_b_s_201.00.008w b_s_201.00.010 lok_razn_b_s_201.04.002w",
        "c_s_201.00.006 lok_razn_c_s_201.00.008w c_s_201.00.010 lok_razn_c_s_201.04.002w" },
    { LiquidationRule::ByMonthOfQuarter, "3 6 9 12",
        "c_s_201.00.006 lok_razn_c_s_201.00.008w c_s_201.00.010 lok_razn_c_s_201.04.002w", "" },
};

bool inList(const char *list, const QString &word)
{
    // Uses the same whole-word, space-separated matching as versions, so a nullptr list matches
    // every word.
    return hasVersion(list, word);
}

} // namespace

bool quarterSetsMonth(const QString &formCode)
{
    // Worked example: "300.00" does not start with "7" and gives true; "720.00" gives false;
    // "710.00" gives true through the table.
    return !formCode.startsWith(QLatin1String(kMonthKeepingSeries))
        || listed(kQuarterMovesMonthAnyway, formCode, {});
}

bool spreadsInstalmentsBetweenDates(const QString &formCode, const QString &version)
{
    return listed(kInstalmentsBetweenDates, formCode, version);
}

OfficeFromStruct officeFromStruct(const QString &formCode, const QString &version)
{
    for (const OfficeRule &row : kOfficeRules) {
        if (listed({ &row.forms, 1 }, formCode, version))
            return row.rule;
    }
    return OfficeFromStruct::None;
}

bool movesToTwentiethOfNextMonth(const QString &formCode, const QString &version,
    const QString &elementCode, const QString &kbk)
{
    for (const MoveRule &row : kTwentiethOfNextMonth) {
        if (listed({ &row.forms, 1 }, formCode, version)
            && elementCode == QLatin1String(row.element) && kbk == QLatin1String(row.kbk))
            return true;
    }
    return false;
}

bool contractDataSetsUnderContract(const QString &formCode, const QString &version)
{
    return listed(kContractDataMeansUnderContract, formCode, version);
}

bool needsQuarter(const QString &formCode, const QString &version)
{
    return listed(kNeedsQuarter, formCode, version);
}

bool dropsZeroAmount(const QString &formCode, const QString &version)
{
    return formCode == QLatin1String(kDropsZeroAmountForm)
        && !listed(kKeepsZeroAmount, formCode, version);
}

bool amountTypeFromForm(const QString &formCode)
{
    return listed(kAmountTypeFromForm, formCode, {});
}

bool cellLinesAlwaysCount(const QString &formCode, const QString &version)
{
    return listed(kCellLinesAlwaysCount, formCode, version);
}

ElementGate elementGate(const QString &formCode, const QString &version, const QString &element)
{
    for (const GateRule &row : kGates) {
        if (listed({ &row.forms, 1 }, formCode, version) && inList(row.elements, element))
            return row.gate;
    }
    // Returns a default-built ElementGate when no row lists the element for this form and version.
    return {};
}

VariationCondition variationCondition(const QString &formCode, const QString &version)
{
    for (const VariationRow &row : kVariations) {
        if (listed({ &row.forms, 1 }, formCode, version))
            return { row.rule, QString::fromLatin1(row.page), QString::fromLatin1(row.tag) };
    }
    return {};
}

KbkChoice kbkChoice(const QString &formCode, const QString &version, const QString &element)
{
    for (const KbkRow &row : kKbkChoices) {
        // A nullptr element in a row matches any element, so the order of rows in kKbkChoices
        // decides the result.
        if (listed({ &row.forms, 1 }, formCode, version)
            && (row.element == nullptr || element == QLatin1String(row.element)))
            return row.choice;
    }
    // Forms not in the table keep their declared code.
    return KbkChoice::Declared;
}

bool liquidationDateForRegistry(
    const QString &formCode, const QString &version, const QString &periodCode)
{
    return listed(kLiquidationDateForRegistry, formCode, version)
        || (formCode == QLatin1String(kLiquidationDateForm)
            && periodCode.contains(QLatin1String(kLiquidationDateYear)));
}

LiquidationRule liquidationRule(const QString &formCode, const QString &version)
{
    for (const LiquidationRow &row : kLiquidationRules) {
        if (listed({ &row.forms, 1 }, formCode, version))
            return row.rule;
    }
    return LiquidationRule::Generic;
}

std::optional<bool> liquidationElementTakesDate(
    LiquidationRule rule, const QString &element, int month)
{
    for (const LiquidationElements &row : kLiquidationElements) {
        // Only rows of the given rule whose month list includes the month are consulted, in table
        // order.
        if (row.rule != rule || !inList(row.months, QString::number(month)))
            continue;
        // The first row that names the element decides. Worked example: ByMonthOfQuarter in month
        // 5 gives false for "c_s_201.00.006" and true for "b_s_201.00.006". In month 9 under
        // HalfYear, "b_s_201.03.006" gives false.
        if (inList(row.takes, element))
            return true;
        if (inList(row.dropped, element))
            return false;
    }
    // nullopt means no matching row names the element, so the caller decides what to do with it.
    return std::nullopt;
}

} // namespace orva::ReestrRules
