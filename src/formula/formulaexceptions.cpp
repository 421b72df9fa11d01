#include "formula/formulaexceptions.h"

namespace orva::FormulaExceptions {

namespace {

struct VersionRule
{
    const char *type;
    const char *version;
    int value;
};

// Work fields of these declarations feed each other across forms and settle only after
// several passes.
constexpr VersionRule kWorkFieldRuns[] = {
    { "d101.06", "5", 4 },
    { "d101.06", "6", 4 },
    { "d201.01", "5", 4 },
    { "d201.01", "6", 4 },
};

// Their forms read list columns in ways the dependents do not record.
constexpr VersionRule kWholeFormOnListChange[] = {
    { "d500.00", "4", 1 },
    { "d500.00", "5", 1 },
};

struct TypeRule
{
    const char *type;
    int value;
};

// Their first pages hold order data that is not filled in rows.
constexpr TypeRule kPagesWithoutRowCheck[] = {
    { "rn-unreg-str", 1 },
    { "rn-reg-order", 2 },
    { "rn-unreg-order", 2 },
};

} // namespace

int workFieldRunsOnOpen(const QString &docType, const QString &version)
{
    for (const VersionRule &rule : kWorkFieldRuns) {
        if (docType == QLatin1String(rule.type) && version == QLatin1String(rule.version))
            return rule.value;
    }
    return 1;
}

bool recalcsWholeFormOnListChange(const QString &docType, const QString &version)
{
    for (const VersionRule &rule : kWholeFormOnListChange) {
        if (docType == QLatin1String(rule.type) && version == QLatin1String(rule.version))
            return rule.value != 0;
    }
    return false;
}

int pagesWithoutRowCheck(const QString &docType)
{
    for (const TypeRule &rule : kPagesWithoutRowCheck) {
        if (docType == QLatin1String(rule.type))
            return rule.value;
    }
    return 0;
}

} // namespace orva::FormulaExceptions
