/*
 * Exercises the element views of a shown form page with Qt Test. Each slot builds a page from XML
 * field fragments inside a ViewScreen or FixtureDocument and drives the widgets with synthetic
 * keys, clipboard pastes, clicks or raw focus events. It then checks both the widget text and the
 * value stored in the document element. Data-driven slots pair a *_data table with a slot that
 * fetches its columns by name, so names and types in QFETCH must match addColumn exactly. Order
 * matters throughout: a view is focused before typing, and the element value is read only after a
 * Tab, a focus-out or CommitEdit has committed the edit. The coupled-mark slots skip the views and
 * call CoupledMarks directly on a document written to and loaded from a temporary home.
 */
#include "ui/views/elementviews.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/page.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"
#include "ui/models/coupledmarks.h"

#include "temphome.h"
#include "testregistry.h"
#include "viewfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Page tag shared by page() and by FixtureDocument::element lookups, so a form built here and a
// later lookup always name the same page.
const QString kPage = QStringLiteral("p");

// Wraps field fragments in a form named "f" holding the single page kPage; slots that need the
// views refreshed show it again with ShowPage(1).
FixtureForm page(const QByteArray &body)
{
    return simpleForm(QStringLiteral("f"), kPage, body);
}

// Types `text` as key presses carrying the characters, whatever the keyboard layout.
void typeText(QWidget *widget, const QString &text)
{
    // Key code 0 leaves the event text as the only payload, so the view must act on the text and
    // not on a key code. One press and release pair is sent synchronously per QChar, so a
    // character outside the basic plane would arrive as two surrogate halves.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Tab out of `widget` the way a user does.
void tabOut(QWidget *widget)
{
    // A real key click rather than a focus change, so the view's own Tab handling runs and can
    // refuse the value and eat the key before the focus moves on.
    QTest::keyClick(widget, Qt::Key_Tab);
}

} // namespace

// Declared in this source file with Q_OBJECT, which is why the generated moc file is included at
// the very end.
class TestElementViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Loaded once before any slot, because the accessible names and status messages compared
        // below, such as "Поле x", come from these resources; the same 1251 is passed to
        // TShowControler in comboInReadOnlyDocumentIsOnlyShown.
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
    }

    void currencyEntry_data()
    {
        // Raw value of the length attribute; going by the rows, "15.2" allows 15 places with 2
        // decimals, which leaves 15 − 2 − 1 separator = 12 integer digits.
        QTest::addColumn<QByteArray>("length");
        // True puts input on the clipboard and calls paste(); false types it key by key, and the
        // rows show the two paths differ when a fraction meets a field with no decimals.
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("input");
        // Text in the view right after the input, before the field is left.
        QTest::addColumn<QString>("shown");
        // Expected both as the element value and as the view text after Tab, since leaving
        // rewrites the view with the normalised value.
        QTest::addColumn<QString>("stored");
        // Twelve integer digits fill the field, so the thirteenth typed digit is refused and never
        // appears.
        QTest::newRow("typing stops after 12 integer digits")
            << QByteArray("15.2") << false << "1234567890123"
            << "123456789012"
            << "123456789012";
        // After the separator only two decimals fit, so the final 5 is dropped.
        QTest::newRow("a separator then allows two decimals")
            << QByteArray("15.2") << false << "123456789012.345"
            << "123456789012.34"
            << "123456789012.34";
        // The minus does not count toward the 12 integer places: 13 characters are shown.
        QTest::newRow("a minus adds one place") << QByteArray("15.2") << false << "-1234567890123"
                                                << "-123456789012"
                                                << "-123456789012";
        // Only the first separator is kept, and the 3 then becomes the second decimal.
        QTest::newRow("a second separator is discarded") << QByteArray("15.2") << false << "1.2.3"
                                                         << "1.23"
                                                         << "1.23";
        QTest::newRow("letters are discarded") << QByteArray("15.2") << false << "1a2b"
                                               << "12"
                                               << "12";
        // A minus typed after the digits is moved to the front.
        QTest::newRow("5- shows -5") << QByteArray("15.2") << false << "5-"
                                     << "-5"
                                     << "-5";
        // Trailing zeros are kept while typing and only trimmed on leaving: 12.50 stores 12.5, and
        // 12.00 loses its whole fraction to 12.
        QTest::newRow("trailing zeros go when left") << QByteArray("15.2") << false << "12.50"
                                                     << "12.50"
                                                     << "12.5";
        QTest::newRow("zero decimals go when left") << QByteArray("15.2") << false << "12.00"
                                                    << "12.00"
                                                    << "12";
        // Length 10 has no decimal places, so a typed separator is dropped and 12.6 becomes 126.
        QTest::newRow("no decimals: separator discarded") << QByteArray("10") << false << "12.6"
                                                          << "126"
                                                          << "126";
        // Pasting obeys the same 12-digit limit as typing.
        QTest::newRow("pasted digits keep the same length rule")
            << QByteArray("15.2") << true << "123456789012345"
            << "123456789012"
            << "123456789012";
        // Surplus pasted decimals are cut, not rounded: 1.23456 becomes 1.23.
        QTest::newRow("pasted decimals are cut") << QByteArray("15.2") << true << "1.23456"
                                                 << "1.23"
                                                 << "1.23";
        // Unlike typing, a pasted fraction stays visible and is only rounded on leaving: 12.6
        // stores 13.
        QTest::newRow("pasted fraction without decimals is rounded when left")
            << QByteArray("10") << true << "12.6"
            << "12.6"
            << "13";
        // A pasted exact half rounds to the even neighbour, so 12.5 stores 12 rather than 13.
        QTest::newRow("pasted half rounds to even") << QByteArray("10") << true << "12.5"
                                                    << "12.5"
                                                    << "12";
        // Nothing valid survives, so the view and the element both stay empty and no prompt is
        // raised.
        QTest::newRow("pasted letters leave nothing") << QByteArray("15.2") << true << "abc"
                                                      << ""
                                                      << "";
    }
    void currencyEntry()
    {
        QFETCH(QByteArray, length);
        QFETCH(bool, paste);
        QFETCH(QString, input);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        // The second field gives the Tab in tabOut a widget to move to.
        ViewScreen screen({ page(field("currency", "sum", 10, 10, {}, "length=\"" + length + "\"")
            + field("string", "next", 10, 40)) });
        auto *view = screen.viewAs<CurrencyView>(QStringLiteral("sum"));
        QVERIFY(view);
        screen.focus(view);
        if (paste) {
            QGuiApplication::clipboard()->setText(input);
            view->paste();
        } else {
            QTest::keyClicks(view, input);
        }
        QCOMPARE(view->text(), shown);
        tabOut(view);
        // Read only after tabOut, because typing or pasting alone changes just the widget.
        QCOMPARE(screen.element(QStringLiteral("sum")).GetValue(1, -1), stored);
        // The view now shows the stored form, so for example 12.50 shown earlier reads 12.5 here.
        QCOMPARE(view->text(), stored);
        // None of these inputs is refused, so no prompt may be recorded.
        QVERIFY(screen.prompts.shown.isEmpty());
    }

    // Length 5.2 leaves 5 − 2 − 1 = 2 integer digits, which is what the comment on the third key
    // relies on.
    void minusCanBeDeletedAgain()
    {
        ViewScreen screen({ page(field("currency", "sum", 10, 10, {}, "length=\"5.2\"")) });
        auto *view = screen.viewAs<CurrencyView>(QStringLiteral("sum"));
        screen.focus(view);
        QTest::keyClicks(view, "-12");
        QCOMPARE(view->text(), QStringLiteral("-12"));
        QTest::keyClick(view, Qt::Key_3); // two integer digits at most with two decimals
        QCOMPARE(view->text(), QStringLiteral("-12"));
        // Home then Delete removes the leading minus; the minus typed first must stay removable
        // and the digits must survive.
        QTest::keyClick(view, Qt::Key_Home);
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(view->text(), QStringLiteral("12"));
        QTest::keyClick(view, Qt::Key_End);
        // With the minus gone the separator and two decimals still fit, giving 12.55 within 5.2.
        QTest::keyClicks(view, ".55");
        QCOMPARE(view->text(), QStringLiteral("12.55"));
    }

    void numericPadding_data()
    {
        // Attribute string of the numeric field, varied per row.
        QTest::addColumn<QByteArray>("check");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        // A fixed length of 4 pads a shorter value with leading zeros when it is committed.
        const QByteArray fixed = "length=\"4\" is-length-fixed=\"true\"";
        QTest::newRow("fixed length pads") << fixed << "7"
                                           << "0007"
                                           << "0007";
        // Not padded, so the fixed length refuses it and the field keeps the focus.
        QTest::newRow("not-addition keeps") << fixed + " not-addition=\"1\""
                                            << "7"
                                            << "7"
                                            << "";
        // Without is-length-fixed the value is stored exactly as typed.
        QTest::newRow("free length keeps") << QByteArray("length=\"4\"") << "7"
                                           << "7"
                                           << "7";
        // The letter is refused while typing, and the remaining 12 is padded to 0012.
        QTest::newRow("letters are not typed") << fixed << "1x2"
                                               << "0012"
                                               << "0012";
        // An empty value is not padded, and because stored equals shown the commit is expected to
        // succeed.
        QTest::newRow("empty stays empty") << fixed << ""
                                           << ""
                                           << "";
    }
    void numericPadding()
    {
        QFETCH(QByteArray, check);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        ViewScreen screen({ page(field("numeric", "n", 10, 10, {}, check)) });
        auto *view = screen.viewAs<NumericView>(QStringLiteral("n"));
        screen.focus(view);
        QTest::keyClicks(view, typed);
        // CommitEdit must succeed exactly when stored equals shown; only the not-addition row,
        // showing 7 but storing nothing, expects false.
        QCOMPARE(screen.presenter->CommitEdit(), stored == shown);
        // Compared after the commit, so any padding has already been written back into the view.
        QCOMPARE(view->text(), shown);
        QCOMPARE(screen.element(QStringLiteral("n")).GetValue(1, -1), stored);
    }

    void stringIsUpperCased_data()
    {
        // Each row is run twice, once typed and once pasted.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("latin") << "abc"
                               << "ABC";
        QTest::newRow("yo") << "ё"
                            << "Ё";
        // Upper-casing covers letters outside the Latin and basic Cyrillic ranges too.
        QTest::newRow("kazakh") << "әңғ"
                                << "ӘҢҒ";
    }
    void stringIsUpperCased()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // A new screen each pass, so the pasted text does not land after the typed one.
        for (bool paste : { false, true }) {
            ViewScreen screen({ page(field("string", "s", 10, 10)) });
            auto *view = screen.viewAs<StringView>(QStringLiteral("s"));
            screen.focus(view);
            if (paste) {
                QGuiApplication::clipboard()->setText(typed);
                view->paste();
            } else {
                // typeText sends the characters as event text, so non-Latin rows reach the view as
                // typed.
                typeText(view, typed);
            }
            QCOMPARE(view->text(), shown);
            QVERIFY(screen.presenter->CommitEdit());
            // The element holds the upper-cased form as well, not just the widget.
            QCOMPARE(screen.element(QStringLiteral("s")).GetValue(1, -1), shown);
        }
    }

    void comboValueNotInTheList()
    {
        // Only AA and BB are allowed by the list.
        const QByteArray items = "<valuelist><item>AA</item><item>BB</item></valuelist>\n";
        ViewScreen screen({ page(field("combobox", "c", 10, 10, {}, "length=\"2\"", items)) });
        // ZZ is set before the page is shown again, so the view first meets it while being built.
        screen.element(QStringLiteral("c")).SetValue(1, -1, QStringLiteral("ZZ"));
        // Showing again makes the combo read the element; as ZZ is not an item it shows the first
        // item and writes AA back into the element.
        screen.presenter->ShowPage(1);
        auto *view = screen.viewAs<ComboBoxView>(QStringLiteral("c"));
        QCOMPARE(view->currentText(), QStringLiteral("AA"));
        QCOMPARE(screen.element(QStringLiteral("c")).GetValue(1, -1), QStringLiteral("AA"));
        // A value in the list is shown as it is.
        screen.element(QStringLiteral("c")).SetValue(1, -1, QStringLiteral("BB"));
        QCOMPARE(view->currentText(), QStringLiteral("BB"));
    }

    void comboTakesATypedRate_data()
    {
        // Content of a check-proc tag; an empty value adds no tag at all.
        QTest::addColumn<QByteArray>("checkProc");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // With the check-proc the combo accepts typing like a currency field: the second separator
        // and the letter are dropped, so 12.5.3a stores 12.53.
        QTest::newRow("rate typed") << QByteArray("#stavka_nds") << "12.5.3a"
                                    << "12.53";
        // Without it the typed 12 does not select the item 12; the first item 10 stays stored.
        QTest::newRow("plain list ignores typing") << QByteArray() << "12"
                                                   << "10";
    }
    void comboTakesATypedRate()
    {
        QFETCH(QByteArray, checkProc);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const QByteArray items = "<valuelist><item>10</item><item>12</item></valuelist>\n";
        const QByteArray proc
            = checkProc.isEmpty() ? QByteArray() : "<check-proc>" + checkProc + "</check-proc>\n";
        ViewScreen screen(
            { page(field("combobox", "rate", 10, 10, {}, "length=\"6\"", items + proc)) });
        auto *view = screen.viewAs<ComboBoxView>(QStringLiteral("rate"));
        screen.focus(view);
        // An editable combo may already hold the current item text, so it is cleared first and the
        // typed text stands alone.
        if (view->isEditable())
            view->lineEdit()->clear();
        // The cast gives both branches of the conditional the same QWidget pointer type.
        QTest::keyClicks(
            view->isEditable() ? static_cast<QWidget *>(view->lineEdit()) : view, typed);
        QVERIFY(screen.presenter->CommitEdit());
        QCOMPARE(screen.element(QStringLiteral("rate")).GetValue(1, -1), stored);
    }

    void comboInReadOnlyDocumentIsOnlyShown()
    {
        const QByteArray items = "<valuelist><item>AA</item><item>BB</item></valuelist>\n";
        // FixtureDocument rather than ViewScreen, so the document can be made read-only before any
        // view is created.
        FixtureDocument doc({ page(field("combobox", "c", 10, 10, {}, "length=\"2\"", items)) });
        // As a file may hold it: no item of the list.
        doc.element(kPage, QStringLiteral("c")).SetRawValue(QStringLiteral("ZZ"));
        doc->SetReadOnly(true);
        QWidget host;
        RecordingPrompts prompts;
        // Built by hand over host and the document; it shows the page in the same way ViewScreen's
        // presenter does.
        TShowControler presenter(&host, 1251, doc.document(), &prompts);
        presenter.ShowPage(1);
        // Unlike comboValueNotInTheList, the read-only document keeps ZZ and the combo writes no
        // list item back.
        QCOMPARE(doc.element(kPage, QStringLiteral("c")).GetValue(1, -1), QStringLiteral("ZZ"));
        // The page has one field, so the first view is the combo, and it must be disabled.
        QVERIFY(!presenter.views().first()->widget().isEnabled());
    }

    void emptyDateIsStoredWithoutCheck()
    {
        ViewScreen screen(
            { page(field("date", "d", 10, 10, "value=\"01.02.2024\"", "length=\"10\"")) });
        auto *view = screen.viewAs<DateView>(QStringLiteral("d"));
        QCOMPARE(view->text(), QStringLiteral("01.02.2024"));
        screen.focus(view);
        view->selectAll();
        QTest::keyClick(view, Qt::Key_Delete);
        // Clearing the date must commit without a prompt.
        QVERIFY(screen.presenter->CommitEdit());
        QVERIFY(screen.prompts.shown.isEmpty());
        QCOMPARE(screen.element(QStringLiteral("d")).GetValue(1, -1), QString());
        // exits counts the on-exit runs, so zero shows an emptied date skips that step as well as
        // the check.
        QCOMPARE(screen.engine.exits, 0);
    }

    // A refused value keeps the focus and stores nothing, by Tab and by CommitEdit alike.
    void refusedValueKeepsTheFocus_data()
    {
        // Field fragment for x; each row puts a different type of field under the same tag.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("typed");
        // A day that does not exist in its month, refused by the date check itself.
        QTest::newRow("invalid date")
            << field("date", "x", 10, 10, {}, "length=\"10\"") << "31022024";
        // Going by the row names, 666 is refused on exit for numbers, strings and currency alike.
        QTest::newRow("on-exit refusal, number")
            << field("numeric", "x", 10, 10, {}, "length=\"4\"") << "666";
        QTest::newRow("on-exit refusal, string") << field("string", "x", 10, 10) << "666";
        QTest::newRow("on-exit refusal, currency")
            << field("currency", "x", 10, 10, {}, "length=\"15.2\"") << "666";
    }
    void refusedValueKeepsTheFocus()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, typed);
        // next is placed after x as the widget the Tab would move to.
        ViewScreen screen({ page(body + field("string", "next", 10, 60)) });
        QWidget *view = screen.view(QStringLiteral("x"));
        QWidget *next = screen.view(QStringLiteral("next"));
        screen.focus(view);
        QTest::keyClicks(view, typed);
        tabOut(view);
        // One prompt for the refusal on Tab.
        QCOMPARE(screen.prompts.shown.size(), 1);
        // QTRY_COMPARE retries until its timeout, since the focus may return to the field only
        // after further events are processed.
        QTRY_COMPARE(QApplication::focusWidget(), view);
        QCOMPARE(screen.element(QStringLiteral("x")).GetValue(1, -1), QString());
        // The field the focus passed through ran nothing of its own.
        QCOMPARE(screen.element(QStringLiteral("next")).GetValue(1, -1), QString());
        // Committing the same refused value fails again, keeps the focus and adds a second prompt.
        QVERIFY(!screen.presenter->CommitEdit());
        QCOMPARE(QApplication::focusWidget(), view);
        QCOMPARE(screen.prompts.shown.size(), 2);
        QCOMPARE(screen.element(QStringLiteral("x")).GetValue(1, -1), QString());
        // next is fetched only for the comment above; Q_UNUSED silences the warning.
        Q_UNUSED(next);
    }

    // A popup or the menu bar taking the focus is not leaving the field; another window
    // taking it is, as nothing may report the focus moving on inside the inactive window.
    void focusLostToPopupOrWindow_data()
    {
        // Kept as int in the table and cast back to Qt::FocusReason when the event is built.
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("stored");
        QTest::newRow("popup") << int(Qt::PopupFocusReason) << false;
        QTest::newRow("menu bar") << int(Qt::MenuBarFocusReason) << false;
        QTest::newRow("another window") << int(Qt::ActiveWindowFocusReason) << true;
    }
    void focusLostToPopupOrWindow()
    {
        QFETCH(int, reason);
        QFETCH(bool, stored);
        ViewScreen screen({ page(field("numeric", "x", 10, 10, {}, "length=\"4\"")) });
        QWidget *view = screen.view(QStringLiteral("x"));
        screen.focus(view);
        QTest::keyClicks(view, "1234");
        // Sent straight to the view so the reason can be chosen; no real focus change happens.
        QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
        QApplication::sendEvent(view, &out);
        // Only the other-window reason counts as leaving, which runs the exit once and stores
        // 1234.
        QCOMPARE(screen.engine.exits, stored ? 1 : 0);
        QVERIFY(screen.prompts.shown.isEmpty());
        QCOMPARE(screen.element(QStringLiteral("x")).GetValue(1, -1),
            stored ? QStringLiteral("1234") : QString());
    }

    // In a window the system does not activate (no window manager gives the focus back after a
    // message box) moving between fields sends no focus events. Tab, Enter, a key or a click
    // in another field and the commit before a command still store every value, and a refused
    // value still keeps its field.
    void valuesStoredWithoutFocusEvents()
    {
        // Four fields alternate numeric and string, so every move below crosses a field of another
        // type.
        ViewScreen screen({ page(field("numeric", "a", 10, 10, {}, "length=\"4\"")
            + field("string", "b", 10, 40) + field("numeric", "c", 10, 70, {}, "length=\"4\"")
            + field("string", "d", 10, 100)) });
        QWidget other;
        other.show();
        // Activating another window leaves the screen's window inactive, and the QVERIFY guards
        // that premise for the rest of the test.
        QApplication::setActiveWindow(&other);
        QVERIFY(!screen.window->isActiveWindow());
        QWidget *a = screen.view(QStringLiteral("a"));
        QWidget *b = screen.view(QStringLiteral("b"));
        QWidget *c = screen.view(QStringLiteral("c"));
        QWidget *d = screen.view(QStringLiteral("d"));

        // In an inactive window setFocus changes focusWidget without sending focus events, which
        // is the case under test.
        a->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(a, "666");
        QTest::keyClick(a, Qt::Key_Tab); // refused: the key is eaten, the field kept
        QCOMPARE(screen.prompts.shown.size(), 1);
        QCOMPARE(screen.window->focusWidget(), a);
        QCOMPARE(screen.element(QStringLiteral("a")).GetValue(1, -1), QString());
        // Three backspaces remove the refused 666 before 12 is typed.
        QTest::keyClick(a, Qt::Key_Backspace);
        QTest::keyClick(a, Qt::Key_Backspace);
        QTest::keyClick(a, Qt::Key_Backspace);
        QTest::keyClicks(a, "12");
        QTest::keyClick(a, Qt::Key_Tab);
        // A Tab key alone, with no focus event, stores the field.
        QCOMPARE(screen.element(QStringLiteral("a")).GetValue(1, -1), QStringLiteral("12"));

        // Focus moved without any event: the first key in the next field stores the last.
        b->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(b, "abc");
        // The first key in c must store b; the string field upper-cases abc to ABC.
        c->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(c, "7");
        QCOMPARE(screen.element(QStringLiteral("b")).GetValue(1, -1), QStringLiteral("ABC"));
        // A click into another field does the same.
        QTest::mouseClick(d, Qt::LeftButton);
        QCOMPARE(screen.element(QStringLiteral("c")).GetValue(1, -1), QStringLiteral("7"));
        // d gets the focus with no further key elsewhere, so only CommitEdit can store it.
        d->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(d, "x");
        // The commit before a command stores the field last edited.
        QVERIFY(screen.presenter->CommitEdit());
        QCOMPARE(screen.element(QStringLiteral("d")).GetValue(1, -1), QStringLiteral("X"));
        // Still only the first refusal has prompted; none of the later moves was refused.
        QCOMPARE(screen.prompts.shown.size(), 1);
    }

    // Enable messages: 0 disables, 1 enables unless view-only, 2 enables unless the field is
    // an identity field of a partly filled document; lists and edits with a button alike.
    void enableMessages_data()
    {
        QTest::addColumn<QByteArray>("type");
        // Passed to ViewScreen as the document's part; the comment above ties 2 to a partly filled
        // document.
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("enabled");
        for (const QByteArray type : { "numeric", "combobox", "comboedit" }) {
            QTest::addRow("%s, disable", type.constData())
                << type << 0 << int(ViewEnableState::Disabled) << false;
            QTest::addRow("%s, enable", type.constData())
                << type << 2 << int(ViewEnableState::Enabled) << true;
            // In part 2 the identity field np_quarter must stay disabled even when made editable
            // again.
            QTest::addRow("%s, editable again, identity locked", type.constData())
                << type << 2 << int(ViewEnableState::EditableAgain) << false;
            // In part 0 the same message enables it.
            QTest::addRow("%s, editable again, new document", type.constData())
                << type << 0 << int(ViewEnableState::EditableAgain) << true;
        }
    }
    void enableMessages()
    {
        QFETCH(QByteArray, type);
        QFETCH(int, part);
        QFETCH(int, state);
        QFETCH(bool, enabled);
        const QByteArray items = "<valuelist><item>1</item><item>2</item></valuelist>\n";
        // Only the combobox gets a value list; the other types take an empty content.
        ViewScreen screen({ page(field(type, "np_quarter", 10, 10, {}, "length=\"1\"",
                              type == "combobox" ? items : QByteArray())) },
            quint8(part));
        QWidget *view = screen.view(QStringLiteral("np_quarter"));
        // Starts in the opposite state, so the check proves the notification changed it.
        view->setEnabled(!enabled);
        screen.element(QStringLiteral("np_quarter")).NotifyEnableState(ViewEnableState(state));
        QCOMPARE(view->isEnabled(), enabled);
    }

    void tabbingThroughACheckBoxChangesNothing()
    {
        // On a page with coupled marks: passing through must not empty the period fields.
        ViewScreen screen({ simpleForm(QStringLiteral("f"), QStringLiteral("page_zavnp"),
            field("string", "before", 10, 10) + field("check", "pr1", 10, 40, {}, "length=\"1\"")
                + field("string", "n_month", 10, 70)) });
        screen.element(QStringLiteral("n_month")).SetValue(1, -1, QStringLiteral("05"));
        screen.element(QStringLiteral("pr1")).SetValue(1, -1, QStringLiteral("1"));
        // Shown again so the box reflects pr1 = 1.
        screen.presenter->ShowPage(1);
        auto *box = screen.viewAs<CheckView>(QStringLiteral("pr1"));
        QVERIFY(box->isChecked());
        Page &page = screen.element(QStringLiteral("pr1")).page();
        // Pending changes are dropped here, so the check after tabbing sees only changes made by
        // passing through the box.
        page.discardChanges();
        screen.focus(screen.view(QStringLiteral("before")));
        tabOut(screen.view(QStringLiteral("before")));
        QCOMPARE(QApplication::focusWidget(), box);
        tabOut(box);
        QCOMPARE(QApplication::focusWidget(), screen.view(QStringLiteral("n_month")));
        // Entering and leaving the box with Tab records no change at all.
        QVERIFY(page.pendingChanges().isEmpty());
        QCOMPARE(screen.element(QStringLiteral("pr1")).GetValue(1, -1), QStringLiteral("1"));
        QCOMPARE(screen.element(QStringLiteral("n_month")).GetValue(1, -1), QStringLiteral("05"));
        // Space is a change.
        screen.focus(box);
        // Space unticks pr1, which, as in the unticking row of coupledMarks, empties n_month and
        // leaves it enabled.
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(screen.element(QStringLiteral("pr1")).GetValue(1, -1), QStringLiteral("0"));
        QCOMPARE(screen.element(QStringLiteral("n_month")).GetValue(1, -1), QString());
        QVERIFY(screen.view(QStringLiteral("n_month"))->isEnabled());
    }

    // Coupled marks of the application pages, applied after a click has stored the box.
    void coupledMarks_data()
    {
        // Document version written to the temporary home; the rows show that coupled marks depend
        // on it, with none in version 3.
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QStringList>("ticked"); // marks ticked before the click
        QTest::addColumn<QStringList>("cleared"); // marks the click unticks
        // Fields whose value goes from X to empty.
        QTest::addColumn<QStringList>("emptied");
        QTest::addColumn<QStringList>("released"); // fields no longer read-only
        // Ticking pr1 unticks pr2, empties both period fields and leaves them locked.
        QTest::newRow("v1 zavnp: pr1 clears pr2, empties and locks")
            << "1"
            << "page_zavnp"
            << "pr1" << true << QStringList { "pr2" } << QStringList { "pr2" }
            << QStringList { "n_month", "n_kv" } << QStringList {};
        // Unticking pr1 empties the same fields and also releases them.
        QTest::newRow("v1 zavnp: unticking empties and releases")
            << "1"
            << "page_zavnp"
            << "pr1" << false << QStringList {} << QStringList {}
            << QStringList { "n_month", "n_kv" } << QStringList { "n_month", "n_kv" };
        QTest::newRow("v2 zavnp: mark1 clears mark3, empties and locks")
            << "2"
            << "page_zavnp"
            << "mark1" << true << QStringList { "mark3" } << QStringList { "mark3" }
            << QStringList { "connumber_old", "fromdate_new", "kvartal_new" } << QStringList {};
        // mark3 clears mark1 and releases only the fields of the period kind, leaving kvartal_new
        // locked.
        QTest::newRow("v2 zavnp: mark3 clears mark1 and releases by period kind")
            << "2"
            << "page_zavnp"
            << "mark3" << true << QStringList { "mark1" } << QStringList { "mark1" }
            << QStringList {} << QStringList { "connumber_old", "fromdate_new" };
        // With taxperiodtype1 ticked, mark3 releases kvartal_new but keeps fromdate_new locked.
        QTest::newRow("v2 zavnp: range period keeps its dates locked")
            << "2"
            << "page_zavnp"
            << "mark3" << true << QStringList { "taxperiodtype1" } << QStringList {}
            << QStringList {} << QStringList { "connumber_old", "kvartal_new" };
        // mark4 couples with nothing, so mark1 stays ticked and every field stays X and locked.
        QTest::newRow("v2 zavnp: another box leaves the fields mark1 locked")
            << "2"
            << "page_zavnp"
            << "mark4" << false << QStringList { "mark1" } << QStringList {} << QStringList {}
            << QStringList {};
        QTest::newRow("v2 zavnk: mark2 clears mark5")
            << "2"
            << "page_zavnk"
            << "mark2" << true << QStringList { "mark5" } << QStringList { "mark5" }
            << QStringList { "connumber_old", "fromdate_new", "kvartal_new" } << QStringList {};
        // Version 3 applies no coupling: mark3 stays ticked and the fields are untouched.
        QTest::newRow("v3: no coupled marks") << "3"
                                              << "page_zavnp"
                                              << "mark1" << true << QStringList { "mark3" }
                                              << QStringList {} << QStringList {} << QStringList {};
    }
    void coupledMarks()
    {
        QFETCH(QString, version);
        QFETCH(QString, page);
        QFETCH(QString, box);
        QFETCH(bool, checked);
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, cleared);
        QFETCH(QStringList, emptied);
        QFETCH(QStringList, released);
        // Eight boxes and five fields on one page, so each row touches only a subset while the
        // rest must stay as they were.
        const QStringList marks { "pr1", "pr2", "mark1", "mark2", "mark3", "mark4", "mark5",
            "taxperiodtype1" };
        const QStringList fields { "n_month", "n_kv", "connumber_old", "fromdate_new",
            "kvartal_new" };
        QByteArray body;
        int top = 10;
        // top is raised before each use, stacking every field 24 below the previous one.
        for (const QString &mark : marks)
            body += field("check", mark.toUtf8(), 10, top += 24, {}, "length=\"1\"");
        for (const QString &name : fields)
            body += field("string", name.toUtf8(), 10, top += 24);
        // TempHome supplies the directory; writeDocument stores the form as document zav of the
        // row's version, and TStore and TDocumentData read it back.
        TempHome home;
        writeDocument(home.path(), QStringLiteral("zav"), version,
            { simpleForm(QStringLiteral("f"), page, body) });
        TStore store(home.path());
        TDocumentData document(store, QStringLiteral("zav"), version);
        for (const QString &mark : ticked)
            document.FindElement(page, mark)->SetValue(1, -1, QStringLiteral("1"));
        // Every field starts as X and read-only, so both emptying and releasing become visible.
        for (const QString &name : fields) {
            document.FindElement(page, name)->SetValue(1, -1, QStringLiteral("X"));
            document.FindElement(page, name)->setReadOnly(true);
        }
        BaseElement *clicked = document.FindElement(page, box);
        // The box value is stored first and CoupledMarks applied after, in the order a click
        // produces.
        clicked->SetValue(1, -1, checked ? QStringLiteral("1") : QStringLiteral("0"));
        CoupledMarks::apply(*clicked, checked);
        // Only marks ticked beforehand are checked; a listed mark must read 0, any other 1.
        for (const QString &mark : ticked) {
            QCOMPARE(document.FindElement(page, mark)->GetValue(1, -1),
                cleared.contains(mark) ? QStringLiteral("0") : QStringLiteral("1"));
        }
        for (const QString &name : fields) {
            const BaseElement *element = document.FindElement(page, name);
            QVERIFY2(
                element->GetValue(1, -1) == (emptied.contains(name) ? "" : "X"), qPrintable(name));
            QVERIFY2(element->isReadOnly() == !released.contains(name), qPrintable(name));
        }
    }

    void periodKind_data()
    {
        QTest::addColumn<QString>("radio");
        // Also decides whether the _new fields start locked.
        QTest::addColumn<bool>("replacing"); // mark1 ticked
        QTest::addColumn<QStringList>("emptied");
        QTest::addColumn<QStringList>("locked");
        // The date range empties and locks both date fields; the quarter fields stay as they were.
        QTest::newRow("range of dates")
            << "taxperiodtype1" << false << QStringList { "fromdate", "fromdate_new" }
            << QStringList { "fromdate", "fromdate_new" };
        // kvartal_new was locked by the replacing mark beforehand and stays locked.
        QTest::newRow("range of dates, replacing mark")
            << "taxperiodtype1" << true << QStringList { "fromdate", "fromdate_new" }
            << QStringList { "fromdate", "kvartal_new", "fromdate_new" };
        // The quarter empties both quarter fields and locks them together with fromdate_new.
        QTest::newRow("quarter") << "taxperiodtype2" << false << QStringList { "kv", "kvartal_new" }
                                 << QStringList { "kv", "kvartal_new", "fromdate_new" };
        QTest::newRow("quarter, replacing mark")
            << "taxperiodtype2" << true << QStringList { "kv", "kvartal_new" }
            << QStringList { "kv", "kvartal_new", "fromdate_new" };
    }
    void periodKind()
    {
        QFETCH(QString, radio);
        QFETCH(bool, replacing);
        QFETCH(QStringList, emptied);
        QFETCH(QStringList, locked);
        const QStringList fields { "kv", "kvartal_new", "fromdate", "fromdate_new" };
        // mark1 and two radios with the same ind value, followed by the four period fields.
        QByteArray body = field("check", "mark1", 10, 10, {}, "length=\"1\"")
            + field("radio", "taxperiodtype1", 10, 40, "ind=\"1\"", "length=\"1\"")
            + field("radio", "taxperiodtype2", 10, 70, "ind=\"1\"", "length=\"1\"");
        int top = 70;
        for (const QString &name : fields)
            body += field("string", name.toUtf8(), 10, top += 30);
        TempHome home;
        writeDocument(home.path(), QStringLiteral("zav"), QStringLiteral("2"),
            { simpleForm(QStringLiteral("f"), QStringLiteral("page_zavnp"), body) });
        TStore store(home.path());
        TDocumentData document(store, QStringLiteral("zav"), QStringLiteral("2"));
        const auto find = [&](const QString &tag) {
            return document.FindElement(QStringLiteral("page_zavnp"), tag);
        };
        find(QStringLiteral("mark1"))->SetValue(1, -1, replacing ? "1" : "0");
        for (const QString &name : fields) {
            find(name)->SetValue(1, -1, QStringLiteral("X"));
            // Replacing marks hold the new period's fields locked beforehand.
            find(name)->setReadOnly(replacing && name.endsWith(QLatin1String("_new")));
        }
        // The radio value is stored before applyPeriodKind, as in coupledMarks.
        find(radio)->SetValue(1, -1, QStringLiteral("1"));
        CoupledMarks::applyPeriodKind(*find(radio), true);
        for (const QString &name : fields) {
            QVERIFY2(find(name)->GetValue(1, -1) == (emptied.contains(name) ? "" : "X"),
                qPrintable(name));
            // Read-only must match the locked list exactly, so a field wrongly released or wrongly
            // locked both fail.
            QVERIFY2(find(name)->isReadOnly() == locked.contains(name), qPrintable(name));
        }
    }

    void periodShift_data()
    {
        QTest::addColumn<int>("ptype");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("start");
        // ptype 1 sets next to the first day of the month after from, crossing into the next year
        // when needed.
        QTest::newRow("next month") << 1 << "15.03.2024"
                                    << "01.04.2024";
        QTest::newRow("next month over the year") << 1 << "31.12.2024"
                                                  << "01.01.2025";
        // ptype 2 sets next to the first day of the quarter after the one holding from; a
        // fourth-quarter date moves into the next year.
        QTest::newRow("quarter 1") << 2 << "01.02.2024"
                                   << "01.04.2024";
        QTest::newRow("quarter 3") << 2 << "30.09.2024"
                                   << "01.10.2024";
        QTest::newRow("quarter 4") << 2 << "05.11.2024"
                                   << "01.01.2025";
        // An empty from leaves next empty.
        QTest::newRow("no date") << 2 << ""
                                 << "";
    }
    void periodShift()
    {
        QFETCH(int, ptype);
        QFETCH(QString, date);
        QFETCH(QString, start);
        // The radio's getvalue reads @page.from and setvalue writes @page.next, with ptype taken
        // from the row.
        ViewScreen screen({ page(field("date", "from", 10, 10, {}, "length=\"10\"")
            + field("date", "next", 10, 40, {}, "length=\"10\"")
            + field("radio", "kind", 10, 70,
                "ind=\"1\" ptype=\"" + QByteArray::number(ptype)
                    + "\" getvalue=\"@page.from\" setvalue=\"@page.next\"",
                "length=\"1\"")) });
        screen.element(QStringLiteral("from")).SetValue(1, -1, date);
        auto *radio = screen.viewAs<RadioView>(QStringLiteral("kind"));
        // A click both stores 1 in kind and runs the shift into next.
        radio->click();
        QCOMPARE(screen.element(QStringLiteral("kind")).GetValue(1, -1), QStringLiteral("1"));
        QCOMPARE(screen.element(QStringLiteral("next")).GetValue(1, -1), start);
    }

    void checkMessageGoesToTheStatusBarOnce()
    {
        // A single numeric field of length 4.
        ViewScreen screen({ page(field("numeric", "x", 10, 10, {}, "length=\"4\"")) });
        QWidget *view = screen.view(QStringLiteral("x"));
        screen.focus(view);
        QTest::keyClicks(view, "99");
        // 99 fails the check, yet the commit succeeds: the message goes to the status bar, not to
        // a prompt.
        QVERIFY(screen.presenter->CommitEdit());
        // Stored although the check failed.
        QCOMPARE(screen.element(QStringLiteral("x")).GetValue(1, -1), QStringLiteral("99"));
        QCOMPARE(screen.messages.size(), 1);
        // The message names the field and ends with the limit.
        QVERIFY(screen.messages.first().contains(QStringLiteral("Поле x")));
        QVERIFY(screen.messages.first().endsWith(QStringLiteral("не больше 98")));
        screen.focus(view);
        // Backspace leaves 9, which passes, so an empty message clears the status bar.
        QTest::keyClick(view, Qt::Key_Backspace);
        QVERIFY(screen.presenter->CommitEdit());
        QCOMPARE(screen.messages, QStringList({ screen.messages.first(), QString() }));
        screen.focus(view);
        QTest::keyClick(view, Qt::Key_Backspace);
        QVERIFY(screen.presenter->CommitEdit());
        // A further passing commit adds no second clearing message.
        QCOMPARE(screen.messages.size(), 2); // cleared once only
    }

    void identityFieldsLockedInPartlyFilledDocuments_data()
    {
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("enabled");
        // Both rnn and a field with reestr="rnn" are locked in parts 2 and 3, but not in 0 or 1,
        // and an unrelated field stays enabled.
        QTest::newRow("completion state 2, tag rnn") << 2 << "rnn" << false;
        QTest::newRow("completion state 2, role rnn") << 2 << "taxpayer" << false;
        QTest::newRow("completion state 3, role rnn") << 3 << "taxpayer" << false;
        QTest::newRow("completion state 2, other field") << 2 << "other" << true;
        QTest::newRow("completion state 0, tag rnn") << 0 << "rnn" << true;
        QTest::newRow("completion state 1, role rnn") << 1 << "taxpayer" << true;
    }
    void identityFieldsLockedInPartlyFilledDocuments()
    {
        QFETCH(int, part);
        QFETCH(QString, tag);
        QFETCH(bool, enabled);
        // taxpayer is tied to rnn only through its reestr attribute.
        ViewScreen screen(
            { page(field("numeric", "rnn", 10, 10, {}, "length=\"12\"")
                + field("numeric", "taxpayer", 10, 40, "reestr=\"rnn\"", "length=\"12\"")
                + field("string", "other", 10, 70)) },
            quint8(part));
        screen.presenter->ShowPage(1);
        QCOMPARE(screen.view(tag)->isEnabled(), enabled);
    }

    // The views follow their element and are gone from it with the page.
    void viewsObserveTheirElement()
    {
        ViewScreen screen({ page(
            field("string", "s", 10, 10) + field("check", "c", 10, 40, {}, "length=\"1\"")) });
        BaseElement &s = screen.element(QStringLiteral("s"));
        // Each element starts with exactly one attached view.
        QCOMPARE(s.viewCount(), 1);
        s.SetValue(1, -1, QStringLiteral("НОВОЕ"));
        QCOMPARE(screen.viewAs<StringView>(QStringLiteral("s"))->text(), QStringLiteral("НОВОЕ"));
        screen.element(QStringLiteral("c")).SetValue(1, -1, QStringLiteral("1"));
        QVERIFY(screen.viewAs<CheckView>(QStringLiteral("c"))->isChecked());
        // Showing the page again replaces the views without leaving a duplicate attached.
        screen.presenter->ShowPage(1);
        QCOMPARE(s.viewCount(), 1);
        // Destroying the window detaches every view from its element.
        screen.window.reset();
        QCOMPARE(s.viewCount(), 0);
        s.SetValue(1, -1, QStringLiteral("ПОСЛЕ")); // reaches no view
    }

    void accessibleNamesAndTabOrder()
    {
        // sheet_no sits at x 300, the rowset has two rows of name and sum, and head is declared
        // last yet placed at the top.
        FixtureForm form = listForm(QStringLiteral("f"), kPage,
            field("numeric", "sheet_no", 300, 10, "page=\"1\"", "length=\"3\"")
                + rowsetXml({ cell("string", "name", 10), cell("numeric", "sum", 120) }, 2)
                + field("string", "head", 10, 10));
        ViewScreen screen({ form });
        // Row views take the row number as a second argument, and their accessible name carries it
        // after a comma.
        QCOMPARE(screen.view(QStringLiteral("name"), 2)->accessibleName(),
            QStringLiteral("Поле name, 2"));
        QCOMPARE(
            screen.view(QStringLiteral("head"))->accessibleName(), QStringLiteral("Поле head"));
        QStringList order;
        QWidget *widget = screen.view(QStringLiteral("head"));
        screen.focus(widget);
        // Six Tab steps visit every view once: head, sheet_no, then the rowset row by row and
        // column by column.
        for (int i = 0; i < 6; ++i) {
            order.append(QApplication::focusWidget()->accessibleName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order,
            QStringList({ "Поле head", "Поле sheet_no", "Поле name, 1", "Поле sum, 1",
                "Поле name, 2", "Поле sum, 2" }));
    }
};

// Registers the class with the shared test runner; the moc include supplies the meta-object for
// the Q_OBJECT class defined in this file.
ORVA_REGISTER_TEST(TestElementViews)
#include "tst_elementviews.moc"
