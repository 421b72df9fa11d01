/*
 * Runs the checks a return must pass before it is sent, collecting a heading kind and a list of
 * findings in a PreSendResult. BasedCheckedDocument starts runCheck. That function looks the form
 * up in the catalogue of checked forms, fills a registry from the document, and then tests the
 * period, tax offices, taxpayer number, payer kind, kind of return, currency, contract, payment
 * lines and form rules in that order. The first step with a finding ends the run. Only when all of
 * them pass are list findings gathered: those of the value added tax return, or else missing
 * names. PreSendResult::message turns the result into the text shown. The rules themselves sit in
 * the constant tables below.
 */
#include "registry/presendcheck.h"

#include "document/baseelement.h"
#include "document/decimaltext.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/page.h"
#include "foundation/logging/logging.h"
#include "foundation/taxpayernumber.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "registry/reestrrules.h"
#include "registry/rwreestrdata.h"
#include "repository/referencebook.h"
#include "repository/store.h"

#include <QDate>

#include <array>
#include <bit>
#include <optional>
#include <span>

namespace orva {

namespace {

using ReestrRules::FormVersions;
using ReestrRules::listed;

// The fields of the heading, in its order.
constexpr StringId kCannotBeSent = 101;
constexpr StringId kCheckFields = 102;
constexpr StringId kFieldNumber = 1023714;
constexpr StringId kFieldName = 1003302;
constexpr StringId kFieldPeriod = 1003317;
constexpr StringId kFieldTaxOffice = 1003323;
constexpr StringId kFieldReturnKind = 1003354;
constexpr StringId kFieldHead = 1003313;
constexpr StringId kFieldAccountant = 1003314;
constexpr StringId kFieldOfficial = 1003315;
constexpr StringId kFieldDate = 1003358;

// Texts of the single findings, fetched by string id through text().
constexpr StringId kNotInCatalogue = 103;
constexpr StringId kBadIdentifier = 1786;
constexpr StringId kNoPeriod = 107;
constexpr StringId kYearNotForVersion = 439;
constexpr StringId kBadMonth = 1125;
constexpr StringId kBadQuarter = 1126;
constexpr StringId kQuarterOrMonth = 1127;
constexpr StringId kNoYear = 1128;
constexpr StringId kBadPeriod = 1129;
constexpr StringId kPeriodReversed = 1785;
constexpr StringId kVersionNotForMonth = 150851;
constexpr StringId kVersionNotForQuarter = 150852;
constexpr StringId kNoQuarterIn2006 = 150933;
constexpr StringId kEnterYear = 367;
constexpr StringId kNoTaxOffice = 108;
constexpr StringId kShortTaxOffice = 173;
constexpr StringId kUnknownTaxOffice = 1788;
constexpr StringId kNoNumber = 104;
constexpr StringId kBadNumber = 105;
constexpr StringId kNumberNotKey = 106;
constexpr StringId kNoReturnKind = 109;
constexpr StringId kBadKindPair = 1787;
constexpr StringId kNoCurrency = 110;
constexpr StringId kNoNoticeNumber = 1777;
constexpr StringId kNoContractNumber = 8000084;
constexpr StringId kNoContractDate = 8000085;
constexpr StringId kLineNineEmpty = 1038526;
constexpr StringId kLineSixZero = 22327;

// A string id missing from the resources shows as "#" followed by the id, so the finding still
// appears.
QString text(StringId id)
{
    return GetStringOr(id, QStringLiteral("#%1").arg(id));
}

// --- The period rules ------------------------------------------------------------------------

struct PeriodFacts
{
    // Y, Q and M are the registry's year, quarter and month as filled from the document; 0 means
    // not given.
    int Y = 0;
    int Q = 0;
    int M = 0;
    QString P;
    // Filled by periodFacts. yearValid asks the store whether the form version is valid for Y,
    // quarterValid means Q is 1 to 4, and monthValid means M is 1 to 12.
    bool yearValid = false;
    bool quarterValid = false;
    bool monthValid = false;
    QString form; // "030.01"
    QString version;
    bool primary = false;
    bool byNotice = false;
    bool additional = false;
    // A period range's dates and whether their years are valid for the form version; nothing
    // when P is not a range of two dates.
    std::optional<std::pair<QDate, QDate>> range;
    bool rangeYearsValid = false;
};

using PeriodTest = bool (*)(const PeriodFacts &);

// A row of a period table. Rows are tried in table order, and the first one that applies gives the
// message. A later row with `then` set is still tried and, when it applies, replaces that message.
struct PeriodRule
{
    PeriodTest applies;
    StringId message;
    // Tried after the others, replacing their message when it applies.
    bool then = false;
    int second = 0; // the string id of a second text on its own line
};

// The period counts as given as a month only with a month of 1 or more and a positive year.
bool monthAndYear(const PeriodFacts &f)
{
    return f.M >= 1 && f.Y > 0;
}
// Form 030.01 version 3 filed by notice or as additional; kPeriod15 splits its rules on this.
bool form030ByNotice(const PeriodFacts &f)
{
    return f.form == QLatin1String("030.01") && f.version == QLatin1String("3")
        && (f.byNotice || f.additional);
}
// The other returns of a kPeriod15 form: neither the by-notice or additional 030.01 case nor
// primary.
bool form030Other(const PeriodFacts &f)
{
    return !form030ByNotice(f) && !f.primary;
}
bool quarterOutside(int q, int from, int to)
{
    return q < from || q > to;
}

// One table per nalperiod value of the catalogue. Each table lists the conditions under which the
// period is refused, with their messages.
constexpr PeriodRule kPeriod1[] = {
    { [](const PeriodFacts &f) { return f.P.isEmpty(); }, kNoPeriod },
};
constexpr PeriodRule kPeriod2[] = {
    { [](const PeriodFacts &f) { return f.Q < 1 || f.Y <= 0; }, kNoPeriod },
    { [](const PeriodFacts &f) { return !f.yearValid; }, kYearNotForVersion },
    { [](const PeriodFacts &f) { return !f.quarterValid; }, kBadQuarter },
};
constexpr PeriodRule kPeriod3[] = {
    { [](const PeriodFacts &f) { return f.Y <= 0; }, kNoYear },
    { [](const PeriodFacts &f) { return !f.yearValid; }, kYearNotForVersion },
    { [](const PeriodFacts &f) { return f.Q >= 1 && !f.quarterValid; }, kBadQuarter },
    { [](const PeriodFacts &f) {
         return (f.form == QLatin1String("861.00") || f.form == QLatin1String("871.00"))
             && f.version == QLatin1String("6") && f.Y == 2006 && f.Q != 0;
     },
        kNoQuarterIn2006, true, kEnterYear },
};
constexpr PeriodRule kPeriod4[] = {
    { [](const PeriodFacts &f) { return monthAndYear(f) && !f.yearValid; }, kYearNotForVersion },
    { [](const PeriodFacts &f) { return monthAndYear(f) && !f.monthValid; }, kBadMonth },
    { [](const PeriodFacts &f) { return !monthAndYear(f); }, kNoPeriod },
};
constexpr PeriodRule kPeriod5[] = {
    { [](const PeriodFacts &f) { return f.Y <= 0; }, kNoYear },
    { [](const PeriodFacts &f) { return !f.yearValid; }, kYearNotForVersion },
    { [](const PeriodFacts &f) { return f.M >= 1 && !f.monthValid; }, kBadMonth },
};
constexpr PeriodRule kPeriod6[] = {
    { [](const PeriodFacts &f) { return f.Y <= 0; }, kNoYear },
    { [](const PeriodFacts &f) { return !f.yearValid; }, kYearNotForVersion },
};
// Exactly one of quarter and month must be set: the third row fires when both are given or neither
// is.
constexpr PeriodRule kPeriod7[] = {
    { [](const PeriodFacts &f) { return f.Y <= 0; }, kNoYear },
    { [](const PeriodFacts &f) { return !f.yearValid; }, kYearNotForVersion },
    { [](const PeriodFacts &f) { return (f.Q != 0) == (f.M != 0); }, kQuarterOrMonth },
    { [](const PeriodFacts &f) { return f.M != 0 && !f.monthValid; }, kBadMonth },
    { [](const PeriodFacts &f) { return f.Q != 0 && !f.quarterValid; }, kBadQuarter },
};
// Unlike kPeriod7, a year with neither quarter nor month passes here; only both together are
// refused.
constexpr PeriodRule kPeriod8[] = {
    { [](const PeriodFacts &f) { return f.Y <= 0; }, kNoYear },
    { [](const PeriodFacts &f) { return !f.yearValid; }, kYearNotForVersion },
    { [](const PeriodFacts &f) { return f.Q != 0 && f.M != 0; }, kQuarterOrMonth },
    { [](const PeriodFacts &f) { return f.Q == 0 && f.M >= 1 && !f.monthValid; }, kBadMonth },
    { [](const PeriodFacts &f) { return f.Q != 0 && !f.quarterValid; }, kBadQuarter },
};
// For a range of two dates. Reversed dates are reported first, but the `then` row about years
// replaces that message. Anything that is not a range of two valid dates gives kBadPeriod.
constexpr PeriodRule kPeriod9[] = {
    { [](const PeriodFacts &f) { return f.range && f.range->first > f.range->second; },
        kPeriodReversed },
    { [](const PeriodFacts &f) { return f.range && !f.rangeYearsValid; }, kYearNotForVersion,
        true },
    { [](const PeriodFacts &f) { return !f.range; }, kBadPeriod },
};
constexpr PeriodRule kPeriod10[] = {
    { [](const PeriodFacts &f) {
         return f.P.isEmpty() || !f.P.startsWith(QLatin1Char('P'), Qt::CaseInsensitive);
     },
        kBadPeriod },
};
// Only quarters of 2003 and 2004 are accepted. For example, Y = 2003 with Q = 4 is refused for the
// version, while Y = 2004 with Q = 1 passes every row.
constexpr PeriodRule kPeriod11[] = {
    { [](const PeriodFacts &f) { return f.Q < 1 || f.Y <= 0; }, kNoPeriod },
    { [](const PeriodFacts &f) { return f.Y != 2003 && f.Y != 2004; }, kYearNotForVersion },
    { [](const PeriodFacts &f) { return f.Y == 2003 && quarterOutside(f.Q, 1, 3); },
        kVersionNotForQuarter },
    { [](const PeriodFacts &f) { return f.Y == 2004 && f.Q >= 2 && f.Q <= 4; },
        kVersionNotForQuarter },
};
// Months from September 2003 to March 2004 pass; earlier or later months of those years, and any
// other year, are refused.
constexpr PeriodRule kPeriod12[] = {
    { [](const PeriodFacts &f) { return monthAndYear(f) && f.Y != 2003 && f.Y != 2004; },
        kYearNotForVersion },
    { [](const PeriodFacts &f) { return monthAndYear(f) && f.Y == 2003 && f.M <= 8; },
        kVersionNotForMonth },
    { [](const PeriodFacts &f) { return monthAndYear(f) && f.Y == 2004 && f.M >= 4 && f.M <= 12; },
        kVersionNotForMonth },
    { [](const PeriodFacts &f) { return !monthAndYear(f); }, kNoPeriod },
};
// Accepts the second quarter of 2004 through the third quarter of 2007.
constexpr PeriodRule kPeriod13[] = {
    { [](const PeriodFacts &f) { return f.Q < 1 || f.Y <= 0; }, kNoPeriod },
    { [](const PeriodFacts &f) { return f.Y < 2004 || f.Y > 2007; }, kYearNotForVersion },
    { [](const PeriodFacts &f) { return f.Y == 2004 && f.Q == 1; }, kVersionNotForQuarter },
    { [](const PeriodFacts &f) { return f.Y == 2007 && f.Q > 3; }, kVersionNotForQuarter },
};
// Accepts April 2004 through October 2007.
constexpr PeriodRule kPeriod14[] = {
    { [](const PeriodFacts &f) { return monthAndYear(f) && (f.Y < 2004 || f.Y > 2007); },
        kYearNotForVersion },
    { [](const PeriodFacts &f) { return monthAndYear(f) && f.Y == 2004 && f.M <= 3; },
        kVersionNotForMonth },
    { [](const PeriodFacts &f) { return monthAndYear(f) && f.Y == 2007 && f.M > 10; },
        kVersionNotForMonth },
    { [](const PeriodFacts &f) { return !monthAndYear(f); }, kNoPeriod },
};
// The by-notice or additional 030.01 version 3 returns, and primary returns, may begin in 2007
// (quarters 1 to 3) or later. All others may begin from the second quarter of 2004.
constexpr PeriodRule kPeriod15[] = {
    { [](const PeriodFacts &f) { return f.Q < 1 || f.Y <= 0; }, kNoPeriod },
    { [](const PeriodFacts &f) { return !form030Other(f) && f.Y <= 2006; }, kYearNotForVersion },
    { [](const PeriodFacts &f) {
         return !form030Other(f) && f.Y == 2007 && quarterOutside(f.Q, 1, 3);
     },
        kVersionNotForQuarter },
    { [](const PeriodFacts &f) { return form030Other(f) && f.Y < 2004; }, kYearNotForVersion },
    { [](const PeriodFacts &f) { return form030Other(f) && f.Y == 2004 && f.Q == 1; },
        kVersionNotForQuarter },
};
// Primary returns start at November 2007. Other returns are accepted from April 2004 through 2008.
constexpr PeriodRule kPeriod16[] = {
    { [](const PeriodFacts &f) { return monthAndYear(f) && f.primary && f.Y <= 2006; },
        kYearNotForVersion },
    { [](const PeriodFacts &f) { return monthAndYear(f) && f.primary && f.Y == 2007 && f.M <= 10; },
        kVersionNotForMonth },
    { [](const PeriodFacts &f) {
         return monthAndYear(f) && !f.primary && (f.Y < 2004 || f.Y > 2008);
     },
        kYearNotForVersion },
    { [](const PeriodFacts &f) { return monthAndYear(f) && !f.primary && f.Y == 2004 && f.M <= 3; },
        kVersionNotForMonth },
    { [](const PeriodFacts &f) { return !monthAndYear(f); }, kNoPeriod },
};
// Accepts April 2004 through 2009.
constexpr PeriodRule kPeriod17[] = {
    { [](const PeriodFacts &f) { return monthAndYear(f) && (f.Y < 2004 || f.Y > 2009); },
        kYearNotForVersion },
    { [](const PeriodFacts &f) { return monthAndYear(f) && f.Y == 2004 && f.M <= 3; },
        kVersionNotForMonth },
    { [](const PeriodFacts &f) { return !monthAndYear(f); }, kNoPeriod },
};
// Accepts the second quarter of 2004 through 2009.
constexpr PeriodRule kPeriod18[] = {
    { [](const PeriodFacts &f) { return f.Q < 1 || f.Y <= 0; }, kNoPeriod },
    { [](const PeriodFacts &f) { return f.Y < 2004 || f.Y > 2009; }, kYearNotForVersion },
    { [](const PeriodFacts &f) { return f.Y == 2004 && f.Q == 1; }, kVersionNotForQuarter },
};

// The rows by `nalperiod`; 0 and any number without a row: no period rule.
constexpr std::array<std::span<const PeriodRule>, 19> kPeriodRows { {
    {},
    kPeriod1,
    kPeriod2,
    kPeriod3,
    kPeriod4,
    kPeriod5,
    kPeriod6,
    kPeriod7,
    kPeriod8,
    kPeriod9,
    kPeriod10,
    kPeriod11,
    kPeriod12,
    kPeriod13,
    kPeriod14,
    kPeriod15,
    kPeriod16,
    kPeriod17,
    kPeriod18,
} };

// These messages read as sentences and get their full stop here.
constexpr StringId kDotted[] = { kYearNotForVersion, kBadMonth, kBadQuarter, kQuarterOrMonth,
    kNoYear, kBadPeriod, kPeriodReversed };

// For example, the 2006 quarter row yields its text, a line break and then the "enter year" text;
// it is not in kDotted, so no full stop is added.
QString periodMessage(const PeriodRule &rule)
{
    QString message = text(rule.message);
    if (std::find(std::begin(kDotted), std::end(kDotted), rule.message) != std::end(kDotted))
        message += QLatin1Char('.');
    if (rule.second != 0)
        message += QLatin1Char('\n') + text(rule.second);
    return message;
}

// A nalperiod outside the table, or 0, gives no message. For example, in kPeriod2 with Q = 0, Y =
// 0 and an invalid year, the first row is found and the later non-`then` rows are skipped, so the
// answer is kNoPeriod.
QString periodFinding(int nalperiod, const PeriodFacts &facts)
{
    if (nalperiod < 0 || nalperiod >= int(kPeriodRows.size()))
        return {};
    const PeriodRule *found = nullptr;
    for (const PeriodRule &rule : kPeriodRows.at(nalperiod)) {
        if ((rule.then || !found) && rule.applies(facts))
            found = &rule;
    }
    return found ? periodMessage(*found) : QString();
}

// --- Kinds of return -------------------------------------------------------------------------

enum Mark : unsigned {
    // One bit per kind-of-return mark of the registry, so a set of marks can be compared as a
    // single number.
    Primary = 1 << 0,
    Regular = 1 << 1,
    Liquidation = 1 << 2,
    Additional = 1 << 3,
    LongTerm = 1 << 4,
    ByNotice = 1 << 5,
    Recalculation = 1 << 6,
    RecalculationAdditional = 1 << 7,
    ObligationsChange = 1 << 8,
};

// The only combinations of two or more marks that are accepted; a combination must match one of
// these exactly.
constexpr unsigned kAllowedKinds[] = {
    ByNotice | Additional,
    ByNotice | RecalculationAdditional,
    ObligationsChange | Additional,
    ObligationsChange | Regular,
    LongTerm | Primary,
    LongTerm | Regular,
    LongTerm | Additional,
    LongTerm | Liquidation,
    LongTerm | Additional | ByNotice,
};

// Returns whose kind of return is not checked whatever the catalogue says.
constexpr FormVersions kKindNotChecked[] = { { "101.10", "2 3 4" } };

// A mark counts as chosen when its field holds any text at all.
unsigned marksOf(const TReestr &r)
{
    unsigned marks = 0;
    const std::pair<const QString *, Mark> fields[] = {
        { &r.primaryMark, Primary },
        { &r.regularMark, Regular },
        { &r.liquidationMark, Liquidation },
        { &r.additionalMark, Additional },
        { &r.longTermContractsMark, LongTerm },
        { &r.byNoticeMark, ByNotice },
        { &r.changedRecalculationMark, Recalculation },
        { &r.additionalToChangedRecalculationMark, RecalculationAdditional },
        { &r.obligationsChangeMark, ObligationsChange },
    };
    for (const auto &[field, mark] : fields) {
        if (!field->isEmpty())
            marks |= mark;
    }
    return marks;
}

// No mark at all gives kNoReturnKind. A single mark is accepted unless it is "by notice" alone;
// that is allowed only for 931.00 version 2 or with noticeSend set. Several marks must match
// kAllowedKinds exactly. For example, ByNotice with Primary is a pair containing ByNotice and gets
// the by-notice text, while Primary, Additional and ByNotice together get kBadKindPair.
QString kindFinding(const TReestr &registry)
{
    const QString byNoticeAlone = QStringLiteral(
        "Если выбрана \"по уведомлению\", то необходимо выбрать \"дополнительная\"!");
    const unsigned marks = marksOf(registry);
    const int count = std::popcount(marks);
    if (count == 0)
        return text(kNoReturnKind);
    if (count == 1) {
        const bool exempt = registry.formCode == QLatin1String("931.00")
            && registry.version == QLatin1String("2");
        return marks == ByNotice && !exempt && !registry.noticeSend ? byNoticeAlone : QString();
    }
    if (std::find(std::begin(kAllowedKinds), std::end(kAllowedKinds), marks)
        != std::end(kAllowedKinds))
        return {};
    return count == 2 && (marks & ByNotice) ? byNoticeAlone : text(kBadKindPair);
}

// --- Kind of payer ---------------------------------------------------------------------------

// Sub-numbers as "0", "1-10", "0-3 5-6", "*" (any), "!2" (any but 2); empty: none.
struct PayerKindRow
{
    const char *forms; // "12 22 32" or a range "400-599"
    const char *physical;
    const char *legal;
};
// Which payer may file which form. The first row whose forms list holds the form number decides:
// the physical or legal column must then hold the sub-number. A form with no row is refused.
constexpr PayerKindRow kPayerKinds[] = {
    { "12 22 32 52 62", "0", "0" },
    { "42", "", "0" },
    { "100 110 120 121 130 140 150 160 170", "", "0" },
    { "101", "6", "1-10" },
    { "102", "1-2", "1-2" },
    { "200 210 220", "0", "" },
    { "201", "0-7", "0-3 5-6" },
    { "202", "0", "*" },
    { "221", "1-4", "" },
    { "300 302 307 312 322 332 337 392", "0", "*" },
    { "310", "", "*" },
    { "400-599", "*", "*" },
    { "600 610 640", "", "0" },
    { "601", "", "0-3" },
    { "620", "0", "" },
    { "630 641 651", "0", "0" },
    { "700", "!2", "0" },
    { "701", "0-3", "0-3" },
    { "710", "0", "0" },
    { "810 820 850 851 860 861 870 871 880 881 890 891 910 940 942", "0", "0" },
    { "911 912 920 921", "0", "" },
    { "931 932", "", "0" },
};

// Whether `number` is among "a b c-d ..." ("*" every number, "!n" every number but n).
bool inNumbers(const char *list, int number)
{
    // Entries are split on spaces; an entry with a dash is a range. For example, "0-3 5-6" holds 5
    // but not 4, and "!2" holds every number except 2. An empty list holds no number, so that
    // payer may not file the form.
    const QString spec = QString::fromLatin1(list);
    if (spec == QLatin1String("*"))
        return true;
    if (spec.startsWith(QLatin1Char('!')))
        return number != spec.mid(1).toInt();
    for (const QString &item : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        const int from = (dash < 0 ? item : item.left(dash)).toInt();
        const int to = dash < 0 ? from : item.mid(dash + 1).toInt();
        if (number >= from && number <= to)
            return true;
    }
    return false;
}

// --- Form rules ------------------------------------------------------------------------------

struct FormRule
{
    // Matched against the document's full type with its first letter and its version.
    const char *type;
    const char *version;
    const char *page;
    const char *elements; // space-separated
    bool allZero; // every element holds "0"; otherwise: the one element is empty
    StringId message;
};
// Rules of the same type and version are all evaluated, and formRuleFinding reports the last one
// that applies.
constexpr FormRule kFormRules[] = {
    { "d201.00", "4", "page_201000100004", "s_9", false, kLineNineEmpty },
    { "d201.04", "4", "page_201040100002", "a_s_6 b_s_6 c_s_6 d_s_6 e_s_6 f_s_6 g_s_6", true,
        kLineSixZero },
    { "d201.00", "5", "page_201000100003", "s_9", false, kLineNineEmpty },
    { "d201.04", "5", "page_201040100001", "a_s_6 b_s_6 c_s_6 d_s_6 e_s_6 f_s_6 g_s_6", true,
        kLineSixZero },
    { "d201.00", "6", "page_201000100002", "s_9", false, kLineNineEmpty },
    { "d201.04", "6", "page_201040100000", "a_s_6 b_s_6 c_s_6 d_s_6 e_s_6 f_s_6", true,
        kLineSixZero },
};

// Returns that need no payment line when they are of kind additional or by notice.
constexpr const char *kNoLinesWhenAdditional[][2]
    = { { "d431.00", "8" }, { "d400.00", "8" }, { "d101.02", "8" } };
// Returns whose missing payment lines mean a missing contract date.
constexpr const char *kContractDateInsteadOfLines[][3] = {
    { "d530.00", "5", "page_530000100004" },
    { "d580.00", "5", "page_580000100009" },
};

// --- Helpers ---------------------------------------------------------------------------------

// The value of a form-level element on the first sheet; nothing when there is no such element.
std::optional<QString> valueOf(const TDocumentData &document, const char *page, const char *tag)
{
    // A page or tag unknown to the document gives nothing rather than an empty value, so callers
    // can tell an absent element from an empty one.
    const BaseElement *element = document.FindElement(QLatin1String(page), QLatin1String(tag));
    if (!element)
        return std::nullopt;
    return element->GetValue(1, -1);
}

// The location of a finding, as "page.tag".
QString place(const char *page, const char *tag)
{
    return QLatin1String(page) + QLatin1Char('.') + QLatin1String(tag);
}

// A substring by 1-based position that is shorter or empty where the text is.
QString chars(const QString &text, int from, int count)
{
    // For example, chars("d201.00", 2, 3) gives "201", and a start past the end gives an empty
    // text.
    return from - 1 < text.size() ? text.mid(from - 1, count) : QString();
}

// Findings from the single-step checks go here. fail overwrites the heading and appends the
// finding, and returns true so a step can end with `return check.fail(...)`.
struct Check
{
    PreSendResult result;

    bool fail(
        PreSendHeading heading, PreSendRule rule, const QString &message, const QString &where = {})
    {
        result.heading = heading;
        result.findings.append({ rule, message, where });
        return true;
    }
};

// --- The value added tax return --------------------------------------------------------------

// An amount of the value added tax return, read from its page.
struct VatAmount
{
    const char *page;
    const char *tag;
    std::optional<QString> text;
    // Missing: no element or an empty value. A text that is not a number counts as 0.
    bool missing() const { return !text || text->trimmed().isEmpty(); }
    QString value() const
    {
        if (missing())
            return QStringLiteral("0");
        return decimal::fixedNotation(text->trimmed()).value_or(QStringLiteral("0"));
    }
};

// The lines of appendix 300.06 (columns A, B, C) and their totals in appendix 300.11.
struct VatAmounts
{
    // Three lines per column, one per sheet of appendix 300.06; c1 and c3 are column C of the
    // first and third lines, and t1, t2 and t7 are the totals of 300.11.
    VatAmount a[3] = { { "page_300060100005", "a_s_300.06.007", {} },
        { "page_300060200002", "a_s_300.06.017", {} }, { "page_300060300009", "a_s_300.06.027", {} } };
    VatAmount b[3] = { { "page_300060100005", "b_s_300.06.007", {} },
        { "page_300060200002", "b_s_300.06.017", {} }, { "page_300060300009", "b_s_300.06.027", {} } };
    VatAmount c1 { "page_300060100005", "c_s_300.06.007", {} };
    VatAmount c3 { "page_300060300009", "c_s_300.06.027", {} };
    VatAmount t1 { "page_300110100009", "s_300.11.001", {} };
    VatAmount t2 { "page_300110100009", "s_300.11.002", {} };
    VatAmount t7 { "page_300110100009", "s_300.11.007", {} };

    // False when an element is not in the document: then nothing is checked.
    bool read(const TDocumentData &document)
    {
        // Eleven amounts. Reading stops at the first absent element, leaving later ones unset, and
        // the caller then skips both passes.
        for (VatAmount *amount : { &a[0], &a[1], &a[2], &b[0], &b[1], &b[2], &c1, &c3, &t1, &t2, &t7 }) {
            amount->text = valueOf(document, amount->page, amount->tag);
            if (!amount->text)
                return false;
        }
        return true;
    }
};

// The lines a total needs but that are empty.
void missingVatLines(const VatAmounts &v, QList<PreSendFinding> &findings)
{
    const auto missingLine = [&](const char *message, const VatAmount &at) {
        findings.append({ PreSendRule::ValueAddedTax, QString::fromUtf8(message), place(at.page, at.tag) });
    };
    // Only a filled total requires its lines: an empty 300.11.001 requires no column A line.
    if (!v.t1.missing()) {
        const char *lines[] = { "Не указана стоимость без НДС по 300.06.007A",
            "Не указана стоимость без НДС по 300.06.017A",
            "Не указана стоимость без НДС по 300.06.027A" };
        for (int i = 0; i < 3; ++i) {
            if (v.a[i].missing())
                missingLine(lines[i], v.a[i]);
        }
    }
    if (!v.t2.missing()) {
        const char *lines[] = { "Не указана сумма НДС, подлежащего уплате по 300.06.007B",
            "Не указана сумма НДС, подлежащего уплате по 300.06.017B",
            "Не указана сумма НДС, подлежащего уплате по 300.06.027B" };
        for (int i = 0; i < 3; ++i) {
            // A column B line also needs its column A line. The finding points at B when B is
            // empty, otherwise at A.
            if (v.b[i].missing() || v.a[i].missing())
                missingLine(lines[i], v.b[i].missing() ? v.b[i] : v.a[i]);
        }
    }
    if (!v.t7.missing()) {
        if (v.c1.missing() || v.a[0].missing())
            missingLine("Не указана сумма НДС, относимая в зачет по 300.06.007C", v.c1.missing() ? v.c1 : v.a[0]);
        if (v.c3.missing() || v.a[2].missing())
            missingLine("Не указана сумма НДС, относимая в зачет по 300.06.027C", v.c3.missing() ? v.c3 : v.a[2]);
    }
}

// Lines whose sum exceeds their total. Exact sums: amounts of billions and with decimals
// compare as written.
void excessVatLines(const VatAmounts &v, QList<PreSendFinding> &findings)
{
    // Adds the parts and subtracts the total with exact decimal text sums. For example, parts 100,
    // 50 and 0 against a total of 120 leave 30, which exceeds the total; a result of "0" or a
    // negative one does not.
    const auto exceeds = [](std::initializer_list<const VatAmount *> parts, const VatAmount &total) {
        decimal::Sum difference;
        for (const VatAmount *part : parts)
            difference.add(part->value());
        const QString limit = total.value();
        // The total is negated by toggling its sign text: "120" becomes "-120" and "-5" becomes
        // "5".
        difference.add(limit.startsWith(QLatin1Char('-')) ? limit.mid(1) : QLatin1Char('-') + limit);
        const QString result = difference.text();
        return !result.startsWith(QLatin1Char('-')) && result != QLatin1String("0");
    };
    const auto add = [&](const QString &message, const VatAmount &total) {
        findings.append({ PreSendRule::ValueAddedTax, message, place(total.page, total.tag) });
    };
    if (!v.t1.missing() && exceeds({ &v.a[0], &v.a[1], &v.a[2] }, v.t1))
        add(QStringLiteral("Сумма строк 300.06.007А, 300.06.017А и 300.06.027А не должна превышать "
                           "сумму, указанную в строке 300.11.001"),
            v.t1);
    if (!v.t2.missing() && exceeds({ &v.b[0], &v.b[1], &v.b[2] }, v.t2))
        add(QStringLiteral("Сумма строк 300.06.007B, 300.06.017B и 300.06.027B не должна превышать "
                           "сумму, указанную в строке 300.11.002"),
            v.t2);
    if (!v.t7.missing() && exceeds({ &v.c1, &v.c3 }, v.t7))
        add(QStringLiteral("Сумма строк 300.06.007C и 300.06.027C не должна превышать сумму, "
                           "указанную в строке 300.11.007"),
            v.t7);
}

// The findings, and in `heading` how the box begins.
QList<PreSendFinding> valueAddedTaxFindings(const TDocumentData &document, PreSendHeading &heading)
{
    // An address element that exists but is blank is the only finding, with the full heading.
    // Otherwise the amounts are checked only when s_10_2 holds "1", and their findings keep the
    // None heading.
    heading = PreSendHeading::None;
    QList<PreSendFinding> findings;
    const std::optional<QString> address = valueOf(document, "page_300000300007", "adress1");
    if (address && address->trimmed().isEmpty()) {
        findings.append({ PreSendRule::ValueAddedTax, QStringLiteral("Адрес фактического местанохождения."),
            place("page_300000300007", "adress1") });
        heading = PreSendHeading::Full;
        return findings;
    }
    // An absent element compares as unequal to "1", so a document without s_10_2 is not checked.
    if (valueOf(document, "page_300000100003", "s_10_2") != QStringLiteral("1"))
        return findings;
    VatAmounts amounts;
    if (!amounts.read(document))
        return findings;
    missingVatLines(amounts, findings);
    excessVatLines(amounts, findings);
    return findings;
}

// --- Names -----------------------------------------------------------------------------------

QList<PreSendFinding> nameFindings(
    const TDocumentData &document, const TReestr &registry, bool physicalPerson)
{
    QList<PreSendFinding> findings;
    // For d102.02 version 5, the kind of payer decides which name must be filled: fio1 for a
    // person, fio_ur1 for an entity.
    const bool personRule
        = document.type() == QLatin1String("d102.02") && document.version() == QLatin1String("5");
    for (const Form *form : document.forms()) {
        for (const Page *page : form->pages()) {
            const BaseElement *fio = page->FindElement(QStringLiteral("fio1"));
            const BaseElement *legal = page->FindElement(QStringLiteral("fio_ur1"));
            const std::pair<const char *, StringId> officers[] = {
                { "fio_head", kFieldHead },
                { "fio_count", kFieldAccountant },
                { "fio_dl", kFieldOfficial },
            };
            // Every sheet of a list form carries its own names.
            for (int sheet = 1; sheet <= form->sheetCount(); ++sheet) {
                // A missing element counts as empty, so in the test below a page holding only fio1
                // is reported when fio1 is blank.
                const auto empty = [&](const BaseElement *element) {
                    return !element || element->GetValue(sheet, -1).trimmed().isEmpty();
                };
                const auto add = [&](StringId id, const BaseElement *element) {
                    findings.append({ PreSendRule::Names, text(id),
                        page->code() + (element ? QLatin1Char('.') + element->tag() : QString()) });
                };
                if ((fio || legal) && empty(fio) && empty(legal))
                    add(kFieldName, fio ? fio : legal);
                if (personRule) {
                    if (physicalPerson && fio && empty(fio))
                        add(kFieldName, fio);
                    if (!physicalPerson && legal && empty(legal))
                        add(kFieldName, legal);
                }
                if (fio && empty(fio))
                    add(kFieldName, fio);
                // Each officer field present on the page must be filled on every sheet.
                for (const auto &[tag, id] : officers) {
                    const BaseElement *officer = page->FindElement(QLatin1String(tag));
                    if (officer && empty(officer))
                        add(id, officer);
                }
            }
        }
    }
    // The registry's own name is checked once, with no location.
    if (registry.name.trimmed().isEmpty())
        findings.append({ PreSendRule::Names, text(kFieldName), {} });
    return findings;
}

// --- The steps -------------------------------------------------------------------------------

bool taxOfficeFinding(Check &check, const QString &code, const ReferenceBooks &books)
{
    // The code must be non-empty, longer than three characters, and known to the reference books;
    // the first rule broken is the finding. The unknown-code text gets the code as its argument.
    if (code.isEmpty())
        return check.fail(PreSendHeading::Full, PreSendRule::TaxOffice, text(kNoTaxOffice));
    if (code.size() <= 3)
        return check.fail(PreSendHeading::Full, PreSendRule::TaxOffice, text(kShortTaxOffice));
    if (books.GetCommitiNameByCode(code).isEmpty())
        return check.fail(PreSendHeading::Full, PreSendRule::TaxOffice,
            GetStringOr(kUnknownTaxOffice,
                QStringLiteral("#%1 %2").arg(kUnknownTaxOffice).arg(code), { code }));
    return false;
}

bool paymentLinesFinding(Check &check, TDocumentData &document, const TReestr &registry)
{
    // Applies only to documents that go into the registry and have no amount lines. Additional
    // marks and d210.00 need no lines.
    if (!document.toreestr() || !registry.amounts.isEmpty() || !registry.additionalMark.isEmpty()
        || !registry.additionalToChangedRecalculationMark.isEmpty()
        || document.type() == QLatin1String("d210.00"))
        return false;
    const DocumentKind kind = document.documentKind();
    // These returns need no lines when they are additional or filed by notice.
    if (kind == DocumentKind::Additional || kind == DocumentKind::ByNotice) {
        for (const auto &[type, version] : kNoLinesWhenAdditional) {
            if (document.type() == QLatin1String(type)
                && document.version() == QLatin1String(version))
                return false;
        }
    }
    // For these returns an empty contract date is reported instead; with the date filled, the
    // general message below still follows.
    for (const auto &[type, version, page] : kContractDateInsteadOfLines) {
        if (document.type() == QLatin1String(type)
            && document.version() == QLatin1String(version)) {
            const std::optional<QString> date = valueOf(document, page, "s_10");
            if (!date || date->trimmed().isEmpty())
                return check.fail(PreSendHeading::Full, PreSendRule::PaymentLines,
                    QStringLiteral("Не заполнено поле \"Дата заключения контракта\"."),
                    place(page, "s_10"));
        }
    }
    return check.fail(PreSendHeading::Full, PreSendRule::PaymentLines,
        QStringLiteral("Хотя бы одна строка к разноске должна быть заполнена."));
}

// A rule applies when each of its elements exists and, for allZero rules, each holds "0";
// otherwise its element must be empty. Any absent element keeps the rule from applying.
bool formRuleFinding(Check &check, const TDocumentData &document)
{
    const FormRule *last = nullptr;
    for (const FormRule &rule : kFormRules) {
        if (document.type() != QLatin1String(rule.type)
            || document.version() != QLatin1String(rule.version))
            continue;
        bool applies = true;
        for (const QString &tag : QString::fromLatin1(rule.elements).split(QLatin1Char(' '))) {
            const std::optional<QString> value
                = valueOf(document, rule.page, tag.toLatin1().constData());
            applies = applies && value
                && (rule.allZero ? value->trimmed() == QLatin1String("0")
                                 : value->trimmed().isEmpty());
        }
        if (applies)
            last = &rule;
    }
    if (!last)
        return false;
    return check.fail(PreSendHeading::Full, PreSendRule::FormRule, text(last->message),
        QLatin1String(last->page));
}

PeriodFacts periodFacts(const TDocumentData &document, const TReestr &registry)
{
    PeriodFacts facts;
    facts.Y = registry.year;
    facts.Q = registry.quarter;
    facts.M = registry.month;
    facts.P = registry.PeriodString().trimmed();
    const auto yearValid = [&](int year) {
        return document.store().IsVersionForYear(document.type(), document.version(), year);
    };
    facts.yearValid = yearValid(facts.Y);
    facts.quarterValid = facts.Q >= 1 && facts.Q <= 4;
    facts.monthValid = facts.M >= 1 && facts.M <= 12;
    facts.form = document.type().mid(1);
    facts.version = document.version();
    facts.primary = !registry.primaryMark.isEmpty();
    facts.byNotice = !registry.byNoticeMark.isEmpty();
    facts.additional = !registry.additionalMark.isEmpty();
    // A range is "P", then ddMMyyyy at position 2 and ddMMyyyy at position 11. For example,
    // "P01012007-31122007" gives 1 January to 31 December 2007. Without a "-", or with either date
    // invalid, range stays empty.
    if (facts.P.startsWith(QLatin1Char('P'), Qt::CaseInsensitive)
        && facts.P.contains(QLatin1Char('-'))) {
        const QDate from = QDate::fromString(chars(facts.P, 2, 8), QStringLiteral("ddMMyyyy"));
        const QDate to = QDate::fromString(chars(facts.P, 11, 8), QStringLiteral("ddMMyyyy"));
        if (from.isValid() && to.isValid()) {
            facts.range = std::make_pair(from, to);
            facts.rangeYearsValid = yearValid(from.year()) && yearValid(to.year());
        }
    }
    return facts;
}

// The taxpayer's number against the signing key's.
bool numberFinding(Check &check, const QString &number, const QString &keyNumber)
{
    // An empty number gives kNoNumber and an invalid one gives kBadNumber followed by the number.
    // A number that differs from the key's replaces either message with kNumberNotKey and is
    // logged.
    std::optional<QString> message;
    if (number.isEmpty())
        message = text(kNoNumber);
    else if (!IsValidTaxpayerNumber(number))
        message = text(kBadNumber) + number;
    if (number != keyNumber) {
        message = text(kNumberNotKey);
        AddLogMessage(QStringLiteral("BasedCheckedDocument: Указанный РНН не совпадает с РНН в "
                                     "название ключа (Записан: %1; Ожидался: %2)")
                          .arg(number, keyNumber),
            {}, LogError);
    }
    if (!message)
        return false;
    return check.fail(PreSendHeading::Full, PreSendRule::Number, *message);
}

// The fifth character of the number tells a person from an entity; without it the kind is
// unknown. Answers whether the payer is a person, or nothing after a finding.
std::optional<bool> payerKindFinding(Check &check, const TDocumentData &document, const QString &number)
{
    // The fifth character decides: "0" means a legal entity, any other digit a person. A short
    // number or a non-digit ends the run with the full heading.
    if (number.size() < 5 || !isAsciiDigit(number.at(4))) {
        AddLogMessage(QStringLiteral("BasedCheckedDocument: по РНН \"%1\" нельзя определить вид "
                                     "налогоплательщика")
                          .arg(number),
            {}, LogError);
        check.fail(PreSendHeading::Full, PreSendRule::Number, text(kBadNumber) + number);
        return std::nullopt;
    }
    const bool physicalPerson = number.at(4) != QLatin1Char('0');
    // The form number and sub-number come from the type. For example, "d201.04" gives 201 and 4; a
    // person passes by the "0-7" column, and an entity fails "0-3 5-6".
    const QString payerKind = CheckPayerKind(
        chars(document.type(), 2, 3).toInt(), chars(document.type(), 6, 2).toInt(), physicalPerson);
    if (!payerKind.isEmpty()) {
        // A payer-kind refusal uses the short heading, without the list of fields to check.
        check.fail(PreSendHeading::Short, PreSendRule::PayerKind, payerKind);
        return std::nullopt;
    }
    return physicalPerson;
}

bool currencyFinding(Check &check, const TDocumentChecked &entry, const TReestr &registry)
{
    // Applies only to forms whose catalogue entry asks for a currency code.
    if (!entry.currencycod)
        return false;
    if (registry.currencyCode.isEmpty())
        return check.fail(PreSendHeading::None, PreSendRule::Currency, text(kNoCurrency));
    // A notice number is required only when the catalogue asks for it and the by-notice mark is
    // chosen.
    if (entry.uvedno && !registry.byNoticeMark.isEmpty() && registry.noticeNumber.trimmed().isEmpty())
        return check.fail(PreSendHeading::None, PreSendRule::Currency, text(kNoNoticeNumber));
    return false;
}

bool contractFinding(Check &check, const TDocumentData &document, const ReferenceBooks &books, const TReestr &registry)
{
    // Only registries under contract, for forms registered as filed on contract, need the contract
    // date and number, checked in that order.
    if (!registry.underContract
        || !books.IsRegForm(document.type(), document.version(), QStringLiteral("regoncontract")))
        return false;
    if (registry.contractDate.isEmpty())
        return check.fail(PreSendHeading::None, PreSendRule::Contract, text(kNoContractDate));
    if (registry.contractNumber.isEmpty())
        return check.fail(PreSendHeading::None, PreSendRule::Contract, text(kNoContractNumber));
    return false;
}

// The findings that come as a list: the value added tax return's lines, then the names.
void listFindings(Check &check, TDocumentData &document, const TReestr &registry, bool physicalPerson)
{
    // The value added tax findings replace the result and end the list stage; names are checked
    // only when there are none.
    if (document.type() == QLatin1String("d300.00") && document.version() == QLatin1String("5")) {
        PreSendHeading heading = PreSendHeading::None;
        const QList<PreSendFinding> vat = valueAddedTaxFindings(document, heading);
        if (!vat.isEmpty()) {
            check.result.heading = heading;
            check.result.findings = vat;
            return;
        }
    }
    const QList<PreSendFinding> names = nameFindings(document, registry, physicalPerson);
    if (!names.isEmpty()) {
        check.result.heading = PreSendHeading::Full;
        check.result.findings = names;
    }
}

void runCheck(Check &check, TDocumentData &document, const QString &keyNumber)
{
    const QString formCode = document.type().mid(1);
    const ReferenceBooks books = document.referenceBooks();
    // An entry with an empty type means the form is not in the catalogue, and nothing else is
    // checked.
    const TDocumentChecked entry = books.ChecekedForm(
        document.type(), document.version(), books.sprPath(QStringLiteral("checked.xml")));
    if (entry.type.isEmpty()) {
        check.fail(PreSendHeading::None, PreSendRule::Catalogue, text(kNotInCatalogue));
        return;
    }
    // The document identifier must be exactly 38 characters long.
    if (document.GetId().size() != 38) {
        check.fail(PreSendHeading::None, PreSendRule::Identifier, text(kBadIdentifier));
        return;
    }

    // Evaluated only: the check never stores anything in the document.
    TReestr registry;
    TRWReestrData(document).FillRegistry(registry);

    // Facts come from the registry filled above, so the period is checked as the registry would
    // record it.
    const QString period = periodFinding(entry.nalperiod, periodFacts(document, registry));
    if (!period.isEmpty()) {
        check.fail(PreSendHeading::Full, PreSendRule::Period, period);
        return;
    }

    // The first office is checked only when the catalogue asks for it; the second is checked
    // whenever the document carries a second office code.
    if (entry.comitiicode && taxOfficeFinding(check, registry.taxOfficeCode.trimmed(), books))
        return;
    if (document.ncCode1Present()
        && taxOfficeFinding(check, registry.secondTaxOfficeCode.trimmed(), books))
        return;

    const QString number = document.rnn();
    if (entry.rnn && numberFinding(check, number, keyNumber))
        return;
    // The payer kind is checked whether or not the catalogue asks for the number check, and it
    // also yields the person flag the name rules need.
    const std::optional<bool> physicalPerson = payerKindFinding(check, document, number);
    if (!physicalPerson)
        return;

    // The kind of return is checked only when the catalogue asks for it, and never for versions 2,
    // 3 and 4 of 101.10.
    if (entry.typeform && !listed(kKindNotChecked, formCode, document.version())) {
        const QString kind = kindFinding(registry);
        if (!kind.isEmpty()) {
            check.fail(PreSendHeading::Full, PreSendRule::ReturnKind, kind);
            return;
        }
    }
    // Evaluated left to right, so the first step with a finding ends the run and the later steps
    // do not run.
    if (currencyFinding(check, entry, registry) || contractFinding(check, document, books, registry)
        || paymentLinesFinding(check, document, registry) || formRuleFinding(check, document))
        return;
    listFindings(check, document, registry, *physicalPerson);
}

// The page of lines 300.00.022 and 300.00.023 by version of the value added tax return.
constexpr const char *kVatLinesPages[][2] = {
    { "6", "page_300000200009" },
    { "5", "page_300000200000" },
    { "4", "page_300000200001" },
    { "3", "page_300000200002" },
    { "2", "page_300000200003" },
    { "1", "page_300000200004" },
};
constexpr StringId kBothVatLines = 32;
constexpr StringId kZeroAndNegativeVatLine = 761;

} // namespace

// Only the ordinary value added tax return is checked; additional and by-notice returns, versions
// without a page in the table, and pages lacking either line give no refusal.
QString vatLinesRefusal(const TDocumentData &document)
{
    if (document.type() != QLatin1String("d300.00")
        || document.documentKind() == DocumentKind::Additional
        || document.documentKind() == DocumentKind::ByNotice)
        return {};
    for (const auto &[version, page] : kVatLinesPages) {
        if (document.version() != QLatin1String(version))
            continue;
        const std::optional<QString> a = valueOf(document, page, "s_300.00.022");
        const std::optional<QString> b = valueOf(document, page, "s_300.00.023");
        if (!a || !b)
            return {};
        const QString x = a->trimmed();
        const QString y = b->trimmed();
        // A line counts as zero or negative only when it holds text. For example, "0" and "-5"
        // give kZeroAndNegativeVatLine, while "10" and an empty line give nothing.
        const auto zero = [](const QString &v) { return !v.isEmpty() && TextToFloatSafe(v) == 0; };
        const auto negative
            = [](const QString &v) { return !v.isEmpty() && TextToFloatSafe(v) < 0; };
        // Both lines filled and neither zero is refused first.
        if (!x.isEmpty() && !y.isEmpty() && !zero(x) && !zero(y))
            return text(kBothVatLines);
        if ((zero(x) && negative(y)) || (zero(y) && negative(x)))
            return text(kZeroAndNegativeVatLine);
        return {};
    }
    return {};
}

// The cannot-be-sent text, a line break, the check-fields text and then the field names joined by
// ", ", ending with a full stop and a blank line.
QString preSendHeading()
{
    QStringList fields;
    for (const StringId id : { kFieldNumber, kFieldName, kFieldPeriod, kFieldTaxOffice,
             kFieldReturnKind, kFieldHead, kFieldAccountant, kFieldOfficial, kFieldDate })
        fields << text(id);
    return text(kCannotBeSent) + QLatin1Char('\n') + text(kCheckFields) + QLatin1Char(' ')
        + fields.join(QStringLiteral(", ")) + QStringLiteral(".\n\n");
}

// The finding texts, one per line. Full puts the whole heading before them, Short only the
// cannot-be-sent line, and None nothing.
QString PreSendResult::message() const
{
    QStringList lines;
    for (const PreSendFinding &finding : findings)
        lines << finding.text;
    switch (heading) {
    case PreSendHeading::Full:
        return preSendHeading() + lines.join(QLatin1Char('\n'));
    case PreSendHeading::Short:
        return text(kCannotBeSent) + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    case PreSendHeading::None:
        break;
    }
    return lines.join(QLatin1Char('\n'));
}

// Empty when this kind of payer may file the form. Only the first row whose forms include
// formNumber is consulted, so a later row for the same number never counts; a form number with no
// row is refused.
QString CheckPayerKind(int formNumber, int subNumber, bool physicalPerson)
{
    for (const PayerKindRow &row : kPayerKinds) {
        if (!inNumbers(row.forms, formNumber))
            continue;
        if (inNumbers(physicalPerson ? row.physical : row.legal, subNumber))
            return {};
        break;
    }
    return physicalPerson
        ? QStringLiteral("Физическое лицо не может предоставлять данную форму в налоговый орган.")
        : QStringLiteral("Юридическое лицо не может предоставлять данную форму в налоговый орган.");
}

// Each call starts from an empty result; with no finding, the heading stays None and the list
// stays empty.
PreSendResult BasedCheckedDocument(TDocumentData &document, const QString &keyNumber)
{
    Check check;
    runCheck(check, document, keyNumber);
    return check.result;
}

} // namespace orva
