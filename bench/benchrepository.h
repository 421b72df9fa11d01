#pragma once
// What the benchmarks that generate their own small repositories share: writing a generated
// file and one element of a page structure.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace orva::bench {

// Writes one generated file, making its folders. A benchmark must never measure a repository
// with a file missing, so a failure stops it, naming the file.
inline void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

// One element of a generated page structure; `formula` makes it calculated.
inline QByteArray elementXml(const QByteArray &type, const QByteArray &tag,
    const QByteArray &length, int left, int top, int width, const QByteArray &attributes = {},
    const QByteArray &formula = {})
{
    QByteArray xml = "<element type=\"" + type + "\" tag=\"" + tag + "\" name=\"" + tag + "\" "
        + attributes + (formula.isEmpty() ? "" : " auto-calc=\"true\"") + "><check length=\""
        + length + "\"/><show left=\"" + QByteArray::number(left) + "\" top=\""
        + QByteArray::number(top) + "\" width=\"" + QByteArray::number(width)
        + "\" height=\"20\"/>";
    if (!formula.isEmpty())
        xml += "<calc-proc>" + formula + "</calc-proc>";
    return xml + "</element>\n";
}

} // namespace orva::bench
