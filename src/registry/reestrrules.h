#pragma once
// The registry rules that hold only for particular forms and versions, kept as tables. Forms
// are named by their code, the document type without its first letter ("201.07").

#include <QString>

#include <optional>
#include <span>

namespace orva::ReestrRules {

// A form code and the versions a rule holds for ("4 6"); nullptr: every version.
struct FormVersions
{
    const char *form;
    const char *versions;
};
// Whether `version` is one of `versions` (nullptr: every version).
bool hasVersion(const char *versions, const QString &version);
// Whether a row of `rows` names the form and version.
bool listed(std::span<const FormVersions> rows, const QString &form, const QString &version);

// Whether a return's quarter moves the month of its due dates to the quarter's last month.
bool quarterSetsMonth(const QString &formCode);
// Whether amounts with instalments between a begin and an end date are spread month by month.
bool spreadsInstalmentsBetweenDates(const QString &formCode, const QString &version);

// After filling: how the tax office code follows the structural one.
enum class OfficeFromStruct {
    None,
    Struct, // the structural code, when there is one
    StructElseCode2, // the structural code, else tax office code 2
};
OfficeFromStruct officeFromStruct(const QString &formCode, const QString &version);
// After filling: lines of this element and budget code fall due on the 20th of the month after.
bool movesToTwentiethOfNextMonth(const QString &formCode, const QString &version,
    const QString &elementCode, const QString &kbk);
// After filling: a contract number and date make the return one under a contract.
bool contractDataSetsUnderContract(const QString &formCode, const QString &version);

// Amount lines.
// Whether amounts of the form are left out while the return has no quarter.
bool needsQuarter(const QString &formCode, const QString &version);
// Whether a zero amount is left out.
bool dropsZeroAmount(const QString &formCode, const QString &version);
// Whether the lines' amount type is the form's id when the element declares none (and the
// declared text, unresolved, otherwise).
bool amountTypeFromForm(const QString &formCode);
// Whether a line of a cell element always counts.
bool cellLinesAlwaysCount(const QString &formCode, const QString &version);
// A gate of an element on the value of another element: the element's lines are added only
// when that value is one of the listed ones. Nothing applies when `page` is empty.
struct ElementGate
{
    QString page;
    QString tag;
    QString values; // "|"-separated, with "" for an empty value
};
ElementGate elementGate(const QString &formCode, const QString &version, const QString &element);

// The payment date of the variation of a period replaces the amount's date only under a
// condition on another element, for these forms.
enum class VariationRule {
    Plain, // the variation's date, when not empty
    FourthQuarter2006, // "25." + date from its fourth character when s_9 is 4, ...
    WhenFlagSet, // the variation's date only when f_s_6 holds "1"
};
struct VariationCondition
{
    VariationRule rule = VariationRule::Plain;
    QString page;
    QString tag;
};
VariationCondition variationCondition(const QString &formCode, const QString &version);

// Budget codes of the forms whose code depends on residency and the special-taxpayer list.
enum class KbkChoice {
    Declared, // the element's own code (or the element it refers to)
    ByResidency, // resident: the list's code, "101105" when the form is not listed for the
                 // taxpayer, else "101101"; non-resident: "101102"
    NonResidentListed, // non-resident: the list's code, else "101108"; resident: ByResidency
    ListedElseByFlag, // the list's code (resident), else "101102" non-resident, "101101"
    ListedElseNonResident, // the list's code (resident), else "101102"
    NonResidentListOnly, // the list's code (non-resident), else "101108"
};
KbkChoice kbkChoice(const QString &formCode, const QString &version, const QString &element);

// Liquidation returns.
// Whether "datervkid" due dates go to the registry's liquidation date (and not to the lines).
bool liquidationDateForRegistry(
    const QString &formCode, const QString &version, const QString &periodCode);
enum class LiquidationRule {
    Generic, // "datervkid", "nolater", "inc" on every instalment
    None, // nothing
    RvkidUnlessLater, // G := the authority's date, for nn_h_w only when it is earlier
    TenWorkingDaysToKbkType, // R + 10 working days into the line's KBK type
    HalfYear, // R + 10 working days to the half of the year R falls in
    ByMonthOfQuarter, // R + 10 working days to the elements of R's month in the quarter
};
LiquidationRule liquidationRule(const QString &formCode, const QString &version);
// For HalfYear and ByMonthOfQuarter: whether `element` takes the date for an authority date in
// `month` (true), is dropped (false), or is not concerned (nothing).
std::optional<bool> liquidationElementTakesDate(
    LiquidationRule rule, const QString &element, int month);

} // namespace orva::ReestrRules
