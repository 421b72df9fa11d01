#include "docfixture.h"

#include "document/baseelement.h"
#include "document/form.h"
#include "testfiles.h"

#include <stdexcept>

#include <QRegularExpression>

namespace orva::test {

namespace {

const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

QByteArray tagOf(const QByteArray &definition)
{
    static const QRegularExpression tag(QStringLiteral("tag=\"([^\"]*)\""));
    return tag.match(QString::fromUtf8(definition)).captured(1).toUtf8();
}

// The place a definition's show child gives it.
Box boxOf(const QByteArray &definition)
{
    static const QRegularExpression show(QStringLiteral(
        "<show left=\"(-?\\d+)\" top=\"(-?\\d+)\" width=\"(\\d+)\" height=\"(\\d+)\""));
    const QRegularExpressionMatch match = show.match(QString::fromUtf8(definition));
    if (!match.hasMatch())
        throw std::runtime_error("a rowset cell without its place: " + definition.toStdString());
    return { match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
        match.captured(4).toInt() };
}

QByteArray showXml(const Box &box)
{
    return "<show left=\"" + QByteArray::number(box.left) + "\" top=\""
        + QByteArray::number(box.top) + "\" width=\"" + QByteArray::number(box.width)
        + "\" height=\"" + QByteArray::number(box.height) + "\"/>";
}

} // namespace

void writeDocument(const QString &home, const QString &type, const QString &version,
    const QList<FixtureForm> &forms, bool multilang)
{
    const QString folder
        = home + QStringLiteral("/Repository/") + type + QLatin1Char('.') + version;
    QByteArray list = kHeader + "<formlist cvsid=\"$Id: formlist.xml 1 $\""
        + (multilang ? " multilang=\"1\"" : "") + ">\n";
    for (const FixtureForm &form : forms) {
        list += "  <form id=\"" + form.id.toUtf8() + "\" type=\"" + form.type + "\" name=\""
            + form.id.toUtf8() + "\" checkbox=\"" + form.checkbox + "\" mainform=\"" + form.mainform
            + "\"";
        if (!form.servertype.isEmpty())
            list += " servertype=\"" + form.servertype + "\"";
        if (form.addsheet)
            list += " addsheet=\"1\"";
        list += "/>\n";
        QByteArray pages = kHeader + "<form cvsid=\"$Id: form.xml 1 $\">\n";
        for (const FixturePage &page : form.pages) {
            pages += "  <page code=\"" + page.code.toUtf8() + "\"/>\n";
            const QString pageFolder
                = folder + QLatin1Char('/') + form.id + QLatin1Char('/') + page.code;
            writeFile(pageFolder + QStringLiteral("/structure.xml"),
                kHeader + "<structure name=\"" + page.code.toUtf8() + "\">\n" + page.body
                    + "</structure>\n");
            if (!page.text.isEmpty())
                writeFile(pageFolder + QStringLiteral("/text.xml"), page.text);
        }
        pages += "</form>\n";
        writeFile(folder + QLatin1Char('/') + form.id + QStringLiteral("/form.xml"), pages);
    }
    list += "</formlist>\n";
    writeFile(folder + QStringLiteral("/formlist.xml"), list);
}

void writeBareRepository(const QString &home)
{
    writeFile(
        home + QStringLiteral("/Repository/docs.xml"), kHeader + "<docs crc=\"\" v=\"1\"/>\n");
}

QByteArray element(const QByteArray &type, const QByteArray &tag, const QByteArray &attributes,
    const QByteArray &check, const Box &show)
{
    return "  <element type=\"" + type + "\" tag=\"" + tag + "\" name=\"" + tag + "\" " + attributes
        + ">\n    <check " + check + "/>\n    " + showXml(show) + "\n  </element>\n";
}

QByteArray withChild(const QByteArray &element, const QByteArray &name, const QString &text)
{
    return withChildXml(
        element, "<" + name + ">" + text.toHtmlEscaped().toUtf8() + "</" + name + ">");
}

QByteArray withChildXml(const QByteArray &element, const QByteArray &xml)
{
    QByteArray result = element;
    result.insert(result.lastIndexOf("  </element>"), "    " + xml + "\n");
    return result;
}

QByteArray calculated(const QByteArray &type, const QByteArray &tag, const QString &formula,
    const QByteArray &attributes, const QByteArray &check, const Box &show)
{
    return withChild(
        element(type, tag, "auto-calc=\"true\" " + attributes, check, show), "calc-proc", formula);
}

QByteArray rowset(const QList<QByteArray> &definitions, int rows)
{
    QByteArray xml = "  <rowset>\n    <row>\n";
    for (const QByteArray &definition : definitions)
        xml += definition;
    xml += "    </row>\n";
    for (int r = 1; r < rows; ++r) {
        xml += "    <row>\n";
        for (const QByteArray &definition : definitions) {
            xml += "      <element tag=\"" + tagOf(definition) + "\"><show left=\"10\" top=\""
                + QByteArray::number(20 * r) + "\" width=\"40\" height=\"20\"/></element>\n";
        }
        xml += "    </row>\n";
    }
    return xml + "  </rowset>\n";
}

QByteArray rowset(const QList<QByteArray> &definitions, int rows, int step)
{
    QByteArray xml = "  <rowset>\n    <row>\n";
    for (const QByteArray &definition : definitions)
        xml += definition;
    xml += "    </row>\n";
    for (int r = 1; r < rows; ++r) {
        xml += "    <row>\n";
        for (const QByteArray &definition : definitions) {
            Box box = boxOf(definition);
            box.top += step * r;
            xml += "      <element tag=\"" + tagOf(definition) + "\">" + showXml(box)
                + "</element>\n";
        }
        xml += "    </row>\n";
    }
    return xml + "  </rowset>\n";
}

FixtureForm multiRowForm(const QString &id, const QString &pageCode, int rows, bool addsheet)
{
    FixtureForm form;
    form.id = id;
    form.type = "list";
    form.servertype = "list";
    form.addsheet = addsheet;
    form.pages.append({ pageCode,
        element("numeric", "sheet_no", "page=\"1\"", "length=\"3\"")
            + element("string", "hdr", "value=\"H\"", "length=\"20\"")
            + rowset({ element("numeric", "nn", "linenbr=\"1\"", "length=\"5\""),
                         element("string", "name", {}, "length=\"20\""),
                         element("currency", "amount", {}, "length=\"15.2\"") },
                rows),
        {} });
    return form;
}

FixtureForm multiSheetForm(const QString &id, const QString &pageCode)
{
    FixtureForm form;
    form.id = id;
    form.type = "list";
    form.servertype = "multilist";
    form.pages.append({ pageCode,
        element("numeric", "sheet_no", "page=\"1\"", "length=\"3\"")
            + element("string", "fio", {}, "length=\"50\"")
            + rowset({ element("currency", "income", {}, "length=\"15.2\"") }, 1),
        {} });
    return form;
}

FixtureDocument::FixtureDocument(const QList<FixtureForm> &forms, const QString &type)
{
    writeDocument(m_home.path(), type, QStringLiteral("1"), forms);
    m_store = std::make_unique<TStore>(m_home.path());
    m_document = std::make_unique<TDocumentData>(*m_store, type, QStringLiteral("1"));
}

BaseElement &FixtureDocument::element(const QString &page, const QString &tag)
{
    BaseElement *found = m_document->FindElement(page, tag);
    if (!found)
        throw std::runtime_error(("no element " + page + "." + tag).toStdString());
    return *found;
}

Form &FixtureDocument::form(const QString &id)
{
    Form *found = m_document->FindForm(id);
    if (!found)
        throw std::runtime_error(("no form " + id).toStdString());
    return *found;
}

} // namespace orva::test
