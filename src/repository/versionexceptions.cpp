#include "repository/versionexceptions.h"

#include <QLatin1String>

namespace orva::VersionExceptions {

namespace {

struct Case
{
    const char *type;
    const char *version; // nullptr: every version
    bool listsOnly; // false: only the server type is dropped
};

// Older releases of these documents carry form attributes that no longer mean what they say.
constexpr Case kCases[] = {
    { "d500.00", "4", false },
    { "d500.00", "5", false },
    { "d520.00", "4", false },
    { "d520.00", "5", false },
    { "rn-unreg-str", nullptr, true },
    { "rn-reg-order", "2", true },
    { "rn-unreg-order", "2", true },
};

const Case *find(const QString &docType, const QString &version)
{
    for (const Case &c : kCases) {
        if (docType == QLatin1String(c.type)
            && (c.version == nullptr || version == QLatin1String(c.version)))
            return &c;
    }
    return nullptr;
}

} // namespace

bool ignoresServerType(const QString &docType, const QString &version)
{
    return find(docType, version) != nullptr;
}

bool formsAreLists(const QString &docType, const QString &version)
{
    const Case *c = find(docType, version);
    return c != nullptr && c->listsOnly;
}

} // namespace orva::VersionExceptions
