#include "viewfixture.h"

namespace orva::test {

QByteArray cell(const QByteArray &type, const QByteArray &tag, int left,
    const QByteArray &attributes, const QByteArray &check)
{
    return field(type, tag, left, 100, attributes, check);
}

QByteArray rowsetXml(const QList<QByteArray> &definitions, int rows, int workRow,
    const QByteArray &workCell, const QList<int> &workSlots)
{
    QByteArray xml = "<rowset>\n<row" + QByteArray(workRow == 1 ? " work=\"1\"" : "") + ">\n";
    for (const QByteArray &definition : definitions)
        xml += definition;
    xml += "</row>\n";
    for (int r = 1; r < rows; ++r) {
        xml += "<row" + QByteArray(workRow == r + 1 ? " work=\"1\"" : "") + ">\n";
        for (const QByteArray &definition : definitions) {
            const int tagAt = definition.indexOf("tag=\"") + 5;
            const QByteArray tag = definition.mid(tagAt, definition.indexOf('"', tagAt) - tagAt);
            const int leftAt = definition.indexOf("left=\"") + 6;
            const QByteArray left
                = definition.mid(leftAt, definition.indexOf('"', leftAt) - leftAt);
            const bool work = tag == workCell && workSlots.contains(r);
            xml += "<element tag=\"" + tag + "\"" + (work ? " work=\"1\"" : "") + "><show left=\""
                + left + "\" top=\"" + QByteArray::number(100 + 24 * r)
                + "\" width=\"100\" height=\"20\"/></element>\n";
        }
        xml += "</row>\n";
    }
    return xml + "</rowset>\n";
}

QByteArray field(const QByteArray &type, const QByteArray &tag, int left, int top,
    const QByteArray &attributes, const QByteArray &check, const QByteArray &children)
{
    return "<element type=\"" + type + "\" tag=\"" + tag + "\" name=\"Поле " + tag + "\" "
        + attributes + ">\n<check " + check + "/>\n<show left=\"" + QByteArray::number(left)
        + "\" top=\"" + QByteArray::number(top) + "\" width=\"100\" height=\"20\"/>\n" + children
        + "</element>\n";
}

FixtureForm listForm(const QString &id, const QString &pageCode, const QByteArray &body)
{
    FixtureForm form;
    form.id = id;
    form.type = "list";
    form.servertype = "list";
    form.pages.append({ pageCode, body, {} });
    return form;
}

FixtureForm simpleForm(
    const QString &id, const QString &pageCode, const QByteArray &body, const QByteArray &text)
{
    FixtureForm form;
    form.id = id;
    form.pages.append({ pageCode, body, text });
    return form;
}

} // namespace orva::test
