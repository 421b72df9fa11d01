#pragma once
// A generated form repository of many document versions, for the benchmarks of start-up: 100
// document types of three versions each, every version with its folder and form list, all
// ticked for the new-document menus.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>

namespace orva::bench {

inline void writeBenchFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        std::abort();
}

// Writes `versions` document versions into `home`/Repository (docs.xml replaced); answers the
// path of docs.xml.
inline QString writeGeneratedCatalogue(const QString &home, int versions)
{
    const QString root = home + QStringLiteral("/Repository/");
    QByteArray docs = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<docs crc=\"\" v=\"2024.2\">\n";
    for (int i = 0; i < versions; ++i) {
        const QByteArray type = "d" + QByteArray::number(100 + i / 3) + ".00";
        const QByteArray version = QByteArray::number(10 + i % 3);
        docs += "    <document type=\"" + type + "\" version=\"" + version + "\" year=\""
            + QByteArray::number(2020 + i % 3) + "\" name=\"Декларация по налогу № "
            + QByteArray::number(i) + "\" checked=\"true\" toreestr=\"1\" formgroup=\"Группа "
            + QByteArray::number(i / 30)
            + "\" formgroupchecked=\"1\" versiongroupchecked=\"1\" authagency=\"\" "
              "requestregdata=\"\"/>\n";
        writeBenchFile(root + QString::fromLatin1(type + "." + version) + "/formlist.xml",
            "<formlist><form id=\"form_main\" type=\"simple\" name=\"m\"/></formlist>");
    }
    const QString docsPath = root + QStringLiteral("docs.xml");
    writeBenchFile(docsPath, docs + "</docs>\n");
    return docsPath;
}

} // namespace orva::bench
