// Fuzz target for the reader of electronic advices, whose files come on removable media and
// from the authority: every input either reads or fails with an error naming the source, and
// what reads gives its texts without failing. The same bytes also go to the notice file's
// reader: what reads is written, read again and written again to the same bytes.

#include "foundation/orvaerror.h"
#include "inbox/advice.h"
#include "inbox/remotenoticefile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace orva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const QList<TAdvice> advices = advicefile::parse(input, QStringLiteral("fuzz"));
        for (const TAdvice &advice : advices) {
            (void)advice.periodText();
            (void)advice.rangeText();
            for (const AdviceViolation &violation : advice.violations)
                (void)advice.detailsOf(violation.troubleId);
        }
    } catch (const OrvaError &) {
    }

    QList<NoticeAttributes> first;
    try {
        first = remotenoticefile::parse(input, QStringLiteral("fuzz"));
    } catch (const OrvaError &) {
        return 0;
    }
    // From here on an exception is a finding.
    const QByteArray written = remotenoticefile::write(first);
    const QList<NoticeAttributes> second = remotenoticefile::parse(written);
    if (second.size() != first.size())
        std::abort();
    if (remotenoticefile::write(second) != written)
        std::abort();
    for (const NoticeAttributes &record : second)
        (void)remotenoticefile::fromNotice(remotenoticefile::toNotice(record));
    return 0;
}
