// Fuzz target for the verification report reader every driver shares: any bytes give a
// non-empty list, a list with a failed result is never valid, and what was read survives being
// written and read again.

#include "delivery/crypto/verifyreport.h"

#include <cstdint>
#include <cstdlib>

using namespace orva::crypto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const VerifyReport report = VerifyReport::parse(input);
    if (report.signs.isEmpty())
        std::abort();
    bool anyFailed = false;
    for (const SignatureResult &sign : report.signs)
        anyFailed = anyFailed || sign.failed();
    if (report.isValid() == anyFailed)
        std::abort();
    const VerifyReport again = VerifyReport::parse(report.toXml());
    if (again.signs.size() != report.signs.size())
        std::abort();
    for (qsizetype i = 0; i < report.signs.size(); ++i) {
        if (again.signs.at(i).code != report.signs.at(i).code
            || again.signs.at(i).signer != report.signs.at(i).signer)
            std::abort();
    }
    return 0;
}
