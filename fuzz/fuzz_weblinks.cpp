// Fuzz target for the reader of web-link lists, which judges a downloaded list before it may
// replace the file: every input either reads or fails with WebLinksError, and a list that reads
// reads the same when read again.

#include "repository/weblinks.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace orva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<TMenuItemsInfo> items;
    try {
        items = parseWebLinks(input, QStringLiteral("fuzz"));
    } catch (const WebLinksError &) {
        return 0;
    }
    const QList<TMenuItemsInfo> again = parseWebLinks(input, QStringLiteral("fuzz"));
    if (again.size() != items.size())
        std::abort();
    for (const TMenuItemsInfo &item : items)
        if (isOpenableLink(item.url) && !item.url.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
            std::abort();
    return 0;
}
