// Peak memory of loading the benchmark document into the own XML model, as a multiple of the
// file's size: run it alone (not under Google Benchmark), so nothing else is counted.
//   build-rel/bench/xml_peak_memory [--json]

#include "foundation/xml/xmldocument.h"

#include "processmemory.h"
#include "xmlsample.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    const bool json = argc == 2 && std::strcmp(argv[1], "--json") == 0;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    qint64 size = 0;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        size = file.write(orva::bench::sample());
    }
    // The sample is held by a static; what counts is what the load adds to it. The peak is
    // reset so that the generation of the sample does not count.
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            return 1;
    }
    const long long before = orva::test::statusBytes("VmRSS");
    orva::XMLDocument document;
    document.LoadFromFile(path);
    const long long peak = orva::test::statusBytes("VmHWM") - before;
    const long long held = orva::test::statusBytes("VmRSS") - before;
    if (json) {
        std::printf("{\"file_bytes\": %lld, \"peak_bytes\": %lld, \"held_bytes\": %lld}\n",
            (long long)size, peak, held);
        return 0;
    }
    std::printf("file %lld bytes; peak while loading %.1fx the file; tree held %.1fx\n",
        (long long)size, double(peak) / double(size), double(held) / double(size));
    return 0;
}
