#pragma once
// Small document versions written into a home's repository, so that each test, benchmark and
// fuzz target builds exactly the forms, pages and elements it is about.

#include "document/documentdata.h"
#include "repository/store.h"

#include "temphome.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace orva::test {

struct FixturePage
{
    QString code;
    QByteArray body; // the children of <structure>
    QByteArray text; // text.xml; none when empty
};

struct FixtureForm
{
    QString id;
    QByteArray type = "simple";
    QByteArray servertype;
    bool addsheet = false;
    QByteArray mainform;
    QByteArray checkbox; // "page.tag" of the appendix's check box
    QList<FixturePage> pages;
};

// Writes formlist.xml, each form.xml and the page files of `type`.`version` under `home`.
void writeDocument(const QString &home, const QString &type, const QString &version,
    const QList<FixtureForm> &forms, bool multilang = false);

// Makes `home` a home with an empty repository (its docs.xml only), for repositories built
// from nothing but fixture documents.
void writeBareRepository(const QString &home);

// Where an element is shown on its page.
struct Box
{
    int left = 10;
    int top = 10;
    int width = 50;
    int height = 20;
};

// One element node with its check and show children. `attributes` and `check` are written as
// given ("length=\"3\"").
QByteArray element(const QByteArray &type, const QByteArray &tag, const QByteArray &attributes = {},
    const QByteArray &check = "length=\"10\"", const Box &show = {});

// `element` with a child `name` holding `text` (a formula), escaped for XML.
QByteArray withChild(const QByteArray &element, const QByteArray &name, const QString &text);

// `element` with `xml` added as its last child, written as given.
QByteArray withChildXml(const QByteArray &element, const QByteArray &xml);

// An element with auto-calc set whose calc-proc is `formula`.
QByteArray calculated(const QByteArray &type, const QByteArray &tag, const QString &formula,
    const QByteArray &attributes = {}, const QByteArray &check = "length=\"15.2\"",
    const Box &show = {});

// A rowset: the first row holds `definitions`, every row a positioned cell per definition.
QByteArray rowset(const QList<QByteArray> &definitions, int rows);

// A rowset whose later rows repeat each definition's place `step` lower per row.
QByteArray rowset(const QList<QByteArray> &definitions, int rows, int step);

// A multi-row list form of one page: a three-digit sheet number, a header string with default
// "H", and the cells line number ("nn", from 1), "name" (string 20) and "amount" (15.2).
FixtureForm multiRowForm(const QString &id, const QString &pageCode, int rows, bool addsheet);

// A multi-sheet list form of one page: sheet number, "fio" and the table element "income".
FixtureForm multiSheetForm(const QString &id, const QString &pageCode);

// A fresh home holding `forms` as document `type` version "1", and that document built.
class FixtureDocument
{
public:
    explicit FixtureDocument(
        const QList<FixtureForm> &forms, const QString &type = QStringLiteral("t100.00"));
    TDocumentData &document() { return *m_document; }
    const TStore &store() const { return *m_store; }
    TDocumentData *operator->() { return m_document.get(); }
    // The element `tag` of `page`; fails the test when there is none.
    BaseElement &element(const QString &page, const QString &tag);
    Form &form(const QString &id);

private:
    TempHome m_home;
    std::unique_ptr<TStore> m_store;
    std::unique_ptr<TDocumentData> m_document;
};

} // namespace orva::test
