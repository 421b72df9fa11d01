#pragma once
// The generated document the XML benchmarks share: 100,000 rows, 500,000 elements, about 18 MB.

#include <QByteArray>

namespace orva::bench {

constexpr int kRows = 100000;

// Rows as the document files hold them: attributes, short texts (Cyrillic among them), indented.
inline const QByteArray &sample()
{
    static const QByteArray bytes = [] {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<doc>\n";
        xml.reserve(13 * 1024 * 1024);
        for (int i = 0; i < kRows; ++i) {
            const QByteArray n = QByteArray::number(i);
            xml += "  <row id=\"" + n + "\" kind=\"a&amp;b\">\n    <name>Организация " + n
                + "</name>\n    <inn>" + n.rightJustified(12, '0') + "</inn>\n    <sum>" + n
                + ".50</sum>\n    <address>ул. Абая, " + n + "</address>\n  </row>\n";
        }
        return xml + "</doc>\n";
    }();
    return bytes;
}

} // namespace orva::bench
