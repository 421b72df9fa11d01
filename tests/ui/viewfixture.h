#pragma once
// Page descriptions for the view tests: a row block with working rows and cells, and fields
// of every type with the attributes the views read.

#include "docfixture.h"

#include <QByteArray>
#include <QList>

namespace orva::test {

// A cell definition placed at (left, 100) in the first row.
QByteArray cell(const QByteArray &type, const QByteArray &tag, int left,
    const QByteArray &attributes = {}, const QByteArray &check = "length=\"20\"");

// A rowset of `rows` rows; row r (0-based) places each cell 24 * r lower. `workRow` (1-based,
// 0 for none) marks that row working; `workSlots` lists slots at which the cell `workCell`
// is marked working.
QByteArray rowsetXml(const QList<QByteArray> &definitions, int rows, int workRow = 0,
    const QByteArray &workCell = {}, const QList<int> &workSlots = {});

// A field at (left, top), 100 x 20.
QByteArray field(const QByteArray &type, const QByteArray &tag, int left, int top,
    const QByteArray &attributes = {}, const QByteArray &check = "length=\"20\"",
    const QByteArray &children = {});

FixtureForm listForm(const QString &id, const QString &pageCode, const QByteArray &body);
FixtureForm simpleForm(const QString &id, const QString &pageCode, const QByteArray &body,
    const QByteArray &text = {});

} // namespace orva::test

#include "document/formulaengine.h"
#include "ui/views/showcontroler.h"

#include <QStringList>
#include <QWidget>

#include <memory>

namespace orva::test {

// Records the boxes instead of showing them; answers questions with `answer`.
class RecordingPrompts : public ViewPrompts
{
public:
    void information(QWidget *, const QString &text) override { shown.append(text); }
    void error(QWidget *, const QString &text) override { shown.append(text); }
    bool confirm(QWidget *, const QString &text) override
    {
        shown.append(text);
        return answer;
    }
    void openHelp(const QString &path) override { opened.append(path); }
    QStringList shown;
    QStringList opened;
    bool answer = true;
};

// Formulas as the tests need them (the formula subsystem is tested on its own): an on-exit
// formula refusing the value "666" and a check formula failing the value "99", counting runs.
class ScriptedEngine : public NullFormulaEngine
{
public:
    QString check(BaseElement &, const QString &value, int, int) override
    {
        ++checks;
        return value == QLatin1String("99") ? QStringLiteral("не больше 98") : QString();
    }
    QString runOnExit(BaseElement &, const QString &value, int, int) override
    {
        ++exits;
        return value == QLatin1String("666") ? QStringLiteral("666 не принимается") : QString();
    }
    int checks = 0;
    int exits = 0;
};

// A document in a shown, active window with its presenter on page 1.
class ViewScreen
{
public:
    explicit ViewScreen(const QList<FixtureForm> &forms, quint8 part = 0);
    ~ViewScreen();
    TDocumentData &document() { return doc.document(); }
    BaseElement &element(const QString &tag);
    // The view of `tag` for (sheet, row) on the page shown; fails the test when none.
    QWidget *view(const QString &tag, int row = -1);
    template <class View> View *viewAs(const QString &tag, int row = -1)
    {
        return dynamic_cast<View *>(view(tag, row));
    }
    // Focuses `widget` as a click would.
    void focus(QWidget *widget);

    FixtureDocument doc;
    ScriptedEngine engine;
    RecordingPrompts prompts;
    std::unique_ptr<QWidget> window;
    QWidget *host = nullptr;
    TShowControler *presenter = nullptr;
    QStringList messages; // OnTextMessage
};

} // namespace orva::test
