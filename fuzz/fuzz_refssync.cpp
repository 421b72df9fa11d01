// Fuzz target for the reader of reference-book synchronisation answers: every input either
// reads or fails with RefsSyncError. What reads holds no control character in its values (they
// would split lines of the language files) and, for TaxOrg, no "frCode" name.

#include "repository/refssync.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace orva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    SyncAnswer answer;
    try {
        answer = parseSyncAnswer(input, QStringLiteral("fuzz"));
    } catch (const RefsSyncError &) {
        return 0;
    }
    const bool taxOrg = answer.directory == QLatin1String(kTaxOrgDirectory);
    if (taxOrg && answer.keyAttr == QLatin1String("frCode"))
        std::abort();
    for (const auto &record : answer.records) {
        for (const auto &[name, value] : record) {
            if (taxOrg && name == QLatin1String("frCode"))
                std::abort();
            for (const QChar c : value)
                if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                    std::abort();
        }
    }
    return 0;
}
