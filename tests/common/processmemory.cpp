/*
 * Reads the kernel's memory counters for this process and resets its peak, aborting the process
 * whenever either step cannot be done.
 */
#include "processmemory.h"

#include <QByteArray>
#include <QFile>

#include <cstdlib>
#include <malloc.h>

namespace orva::test {

long long statusBytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        std::abort();
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    std::abort();
}

void resetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Anything other than exactly one byte written counts as failure.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        std::abort();
}

} // namespace orva::test
