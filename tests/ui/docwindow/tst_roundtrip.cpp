#include "ui/docwindow/browser.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/page.h"
#include "repository/store.h"
#include "ui/views/elementviews.h"

#include "browserfixture.h"
#include "temphome.h"
#include "testregistry.h"
#include "viewhelpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// What a user enters into a view of each type; empty for the types chosen with the mouse.
QString typedText(ElementType type)
{
    switch (type) {
    case ElementType::Numeric:
        return QStringLiteral("7");
    case ElementType::Currency:
        return QStringLiteral("1234");
    case ElementType::Date:
        return QStringLiteral("01022024");
    case ElementType::String:
        return QStringLiteral("abc");
    default:
        return {};
    }
}

// The combo edit only shows its value; it takes no input.
const QList<ElementType> kEditable { ElementType::Numeric, ElementType::Currency, ElementType::Date,
    ElementType::Check, ElementType::ApplicationCheck, ElementType::Radio, ElementType::String,
    ElementType::ComboBox, ElementType::LookupComboBox };

// Enters a value into `view` as a user would and commits it; false when the value was
// refused (the field is then emptied again) or nothing changed.
bool enter(TShowControler &presenter, BoundView &view)
{
    QWidget &widget = view.widget();
    showTabOf(presenter, widget);
    const QString before = view.element().GetValue(view.sheet(), view.row());
    const ElementType type = view.element().elementType();
    if (auto *button = qobject_cast<QAbstractButton *>(&widget)) {
        // Ticks only: unticking an appendix would close its pages to input.
        if (button->isChecked())
            return false;
        focusView(widget);
        // On the indicator: a wide box has no text under its middle.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    } else if (auto *combo = qobject_cast<QComboBox *>(&widget)) {
        if (combo->count() < 2)
            return false;
        focusView(widget);
        // The last entry: the first may be the empty one a list offers.
        combo->setCurrentIndex(
            combo->currentIndex() == combo->count() - 1 ? 1 : combo->count() - 1);
    } else if (auto *edit = qobject_cast<QLineEdit *>(&widget)) {
        focusView(widget);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        edit->home(false);
        typeText(widget, typedText(type));
    } else {
        return false;
    }
    if (!presenter.CommitEdit()) {
        if (auto *edit = qobject_cast<QLineEdit *>(&widget))
            edit->clear();
        return presenter.CommitEdit() && false;
    }
    return view.element().GetValue(view.sheet(), view.row()) != before;
}

struct Entered
{
    QString pageCode;
    QString tag;
    int sheet;
    int row;
    QString value;
};

} // namespace

// Each demo document filled in through its window, a field of every kind it has, then
// recalculated, checked, saved and opened again: what was entered is what comes back.
class TestRoundTrip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void demoDocument_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        TempHome home;
        TStore store(home.path());
        for (const TDocDefs &entry : store.ReadDocList())
            QTest::addRow("%s.%s", qPrintable(entry.type), qPrintable(entry.version))
                << entry.type << entry.version;
    }
    void demoDocument()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        BrowserScreen screen(type, version);
        TfmBrowser &window = screen.window();
        TShowControler &presenter = window.presenter();
        QSet<ElementType> done;
        QList<Entered> entered;
        for (Form *form : screen.document().forms()) {
            presenter.SetForm(form);
            presenter.ShowPage(1);
            const QList<BoundView *> views = presenter.views();
            for (BoundView *view : views) {
                const ElementType kind = view->element().elementType();
                if (!kEditable.contains(kind) || done.contains(kind) || !view->widget().isEnabled())
                    continue;
                if (!enter(presenter, *view))
                    continue;
                done.insert(kind);
                m_covered.insert(kind);
                entered.append({ view->element().page().code(), view->element().tag(),
                    view->sheet(), view->row(), {} });
                if (kind == ElementType::String)
                    QCOMPARE(view->element().GetValue(view->sheet(), view->row()),
                        QStringLiteral("ABC"));
            }
        }
        QVERIFY(!entered.isEmpty());
        QVERIFY(screen.document().isModified());

        window.recalculate();
        window.runDocumentCheck();
        QCOMPARE(screen.prompts.reports.size(), 1);
        for (Entered &value : entered) {
            BaseElement *element = screen.document().FindElement(value.pageCode, value.tag);
            QVERIFY(element);
            value.value = element->GetValue(value.sheet, value.row);
        }
        QVERIFY(window.saveAsCommand());
        QVERIFY(!screen.document().isModified());

        screen.reopen(screen.host->savePath);
        QVERIFY(!screen.document().isModified());
        for (const Entered &value : entered) {
            BaseElement *element = screen.document().FindElement(value.pageCode, value.tag);
            QVERIFY(element);
            QCOMPARE(element->GetValue(value.sheet, value.row), value.value);
        }
    }

    // Together the demo documents have a field of every kind that takes input.
    void everyKindWasEntered()
    {
        for (ElementType kind : kEditable)
            QVERIFY2(m_covered.contains(kind), qPrintable(QString::number(int(kind))));
    }

private:
    QSet<ElementType> m_covered;
};

ORVA_REGISTER_TEST(TestRoundTrip)
#include "tst_roundtrip.moc"
