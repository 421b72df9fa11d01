/*
 * Builds the XML fragments that page descriptions are made of, such as fields, row cells and
 * rowsets, and wraps them into FixtureForm values for list and simple forms. It also implements
 * ViewScreen, which owns a FixtureDocument, fits it with the scripted formula engine and the
 * recording prompts, and shows page 1 through a TShowControler in an active window. Tests build a
 * form from these helpers, hand it to ViewScreen or FixtureDocument, and then look views up by tag
 * and row. The destructor tears the window down first, so the presenter and its views never
 * outlive the document.
 */
#include "viewfixture.h"

namespace orva::test {

QByteArray cell(const QByteArray &type, const QByteArray &tag, int left,
    const QByteArray &attributes, const QByteArray &check)
{
    // The top of 100 matches the first slot of rowsetXml, which puts row r at 100 + 24 * r.
    return field(type, tag, left, 100, attributes, check);
}

QByteArray rowsetXml(const QList<QByteArray> &definitions, int rows, int workRow,
    const QByteArray &workCell, const QList<int> &workSlots)
{
    // The first row holds the full definitions; workRow 1 marks this row, while later rows are
    // marked when workRow equals r + 1.
    QByteArray xml = "<rowset>\n<row" + QByteArray(workRow == 1 ? " work=\"1\"" : "") + ">\n";
    for (const QByteArray &definition : definitions)
        xml += definition;
    xml += "</row>\n";
    // Each later row repeats only the tag and left of each definition. For cell("string", "name",
    // 10), row r = 2 becomes an element "name" at left 10 and top 148.
    for (int r = 1; r < rows; ++r) {
        xml += "<row" + QByteArray(workRow == r + 1 ? " work=\"1\"" : "") + ">\n";
        for (const QByteArray &definition : definitions) {
            // The tag and left are cut out of the definition text, so each definition must contain
            // tag=" and left=" with the wanted value in the first match. The + 5 and + 6 skip past
            // those prefixes.
            const int tagAt = definition.indexOf("tag=\"") + 5;
            const QByteArray tag = definition.mid(tagAt, definition.indexOf('"', tagAt) - tagAt);
            const int leftAt = definition.indexOf("left=\"") + 6;
            const QByteArray left
                = definition.mid(leftAt, definition.indexOf('"', leftAt) - leftAt);
            // workSlots is compared with r, so slot 0, the definition row, is never marked here; a
            // working flag there has to come from the definition's own attributes.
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
    // attributes and check are inserted into the markup as they are given, and children goes just
    // before the closing tag. The displayed name is built from the tag.
    return "<element type=\"" + type + "\" tag=\"" + tag + "\" name=\"Поле " + tag + "\" "
        + attributes + ">\n<check " + check + "/>\n<show left=\"" + QByteArray::number(left)
        + "\" top=\"" + QByteArray::number(top) + "\" width=\"100\" height=\"20\"/>\n" + children
        + "</element>\n";
}

FixtureForm listForm(const QString &id, const QString &pageCode, const QByteArray &body)
{
    FixtureForm form;
    form.id = id;
    // Both type and servertype are set to "list"; the single page gets no text.
    form.type = "list";
    form.servertype = "list";
    form.pages.append({ pageCode, body, {} });
    return form;
}

FixtureForm simpleForm(
    const QString &id, const QString &pageCode, const QByteArray &body, const QByteArray &text)
{
    // Only the id and one page are set; the other fields of FixtureForm keep their defaults.
    FixtureForm form;
    form.id = id;
    form.pages.append({ pageCode, body, text });
    return form;
}

} // namespace orva::test

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/page.h"
#include "ui/views/elementviews.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace orva::test {

ViewScreen::ViewScreen(const QList<FixtureForm> &forms, quint8 part)
    : doc(forms)
{
    // The engine and part are set on the document before the presenter is built, so the first
    // ShowPage already uses them.
    doc->setFormulaEngine(&engine);
    doc->setPart(part);
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    auto *layout = new QVBoxLayout(window.get());
    host = new QWidget(window.get());
    layout->addWidget(host);
    // The presenter is created with language 1251 and the recording prompts, so message boxes and
    // help requests go to prompts instead of the screen.
    presenter = new TShowControler(host, 1251, doc.document(), &prompts);
    QObject::connect(presenter, &TShowControler::OnTextMessage,
        [this](const QString &text) { messages.append(text); });
    presenter->ShowPage(1);
    window->show();
    QApplication::setActiveWindow(window.get());
    // A window that never becomes active only gives a warning; tests that depend on focus may then
    // fail later.
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the test window did not become active");
}

ViewScreen::~ViewScreen()
{
    // The presenter and its views go before the document.
    window.reset();
}

BaseElement &ViewScreen::element(const QString &tag)
{
    // Always searches the first page of the first form, so tags must be unique there.
    return doc.element(doc->forms().first()->pages().first()->code(), tag);
}

QWidget *ViewScreen::view(const QString &tag, int row)
{
    // Matches on both tag and row; fields outside the row block are found with the default row -1.
    for (BoundView *view : presenter->views()) {
        if (view->element().tag() == tag && view->row() == row)
            return &view->widget();
    }
    // qFail records the failure and the call then returns nullptr to the caller.
    QTest::qFail(qPrintable(QStringLiteral("no view of ") + tag), __FILE__, __LINE__);
    return nullptr;
}

void ViewScreen::focus(QWidget *widget)
{
    widget->setFocus(Qt::MouseFocusReason);
}

} // namespace orva::test
