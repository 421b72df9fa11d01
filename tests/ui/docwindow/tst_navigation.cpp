/*
 * Table-driven tests of DocumentNavigation::compute. Each row of state_data gives a document type
 * and version, a form kind, a sheet count, a current page and a view-only flag. state builds a
 * NavigationInput from these, computes the state and folds its six command states into a letter
 * string with letters. That string and the page caption are compared with the row's expectations.
 * A separate test shows that documentCheckEnabled follows inputRight alone.
 */
#include "ui/models/documentnavigation.h"

#include "testregistry.h"

#include <QTest>

using namespace orva;

namespace {

// One letter per command (wizard, add, delete, up, down, go to): "E" shown and enabled, "D"
// shown but disabled, "-" hidden.
QString letters(const NavigationState &state)
{
    // The order of the initializer list fixes each letter's position. An invisible command gives
    // '-' whatever its enabled flag says, so "EEEDEE" reads as page up shown but disabled.
    QString result;
    for (const CommandState &command : { state.wizard, state.addSheet, state.deleteSheet,
             state.pageUp, state.pageDown, state.goToPage })
        result += !command.visible ? QLatin1Char('-')
            : command.enabled      ? QLatin1Char('E')
                                   : QLatin1Char('D');
    return result;
}

} // namespace

// Needed so that QTest::addColumn<FormKind> and QFETCH can carry the enum through QVariant.
Q_DECLARE_METATYPE(orva::FormKind)

class TestNavigation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void state_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<FormKind>("kind");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("viewOnly");
        QTest::addColumn<QString>("commands");
        QTest::addColumn<QString>("pageInfo");

        // The type and version shared by every row that is not about the excluded type/version
        // pairs.
        const QString doc = QStringLiteral("d300.00");
        const QString v = QStringLiteral("20");
        QTest::newRow("simple form: no sheet navigation")
            << doc << v << FormKind::Simple << 1 << 1 << false << "------"
            << "";
        // With one sheet, delete, page up and page down are shown but disabled, while the wizard,
        // add and go-to stay enabled.
        QTest::newRow("one sheet: nothing to page to or delete")
            << doc << v << FormKind::MultiRow << 1 << 1 << false << "EEDDDE"
            << "1/1";
        // On the first sheet only page up is disabled; on the last, only page down.
        QTest::newRow("first of three")
            << doc << v << FormKind::MultiRow << 3 << 1 << false << "EEEDEE"
            << "1/3";
        QTest::newRow("middle of three")
            << doc << v << FormKind::MultiRow << 3 << 2 << false << "EEEEEE"
            << "2/3";
        QTest::newRow("last of three")
            << doc << v << FormKind::MultiRow << 3 << 3 << false << "EEEEDE"
            << "3/3";
        QTest::newRow("multi-sheet form pages the same way")
            << doc << v << FormKind::MultiSheet << 2 << 2 << false << "EEEEDE"
            << "2/2";
        // These type/version pairs hide all six commands and the caption, whatever the form kind
        // and sheet count.
        QTest::newRow("d510.00 version 3 list: no navigation")
            << "d510.00"
            << "3" << FormKind::MultiRow << 3 << 2 << false << "------"
            << "";
        QTest::newRow("d701.02 version 4 list: no navigation")
            << "d701.02"
            << "4" << FormKind::MultiSheet << 3 << 2 << false << "------"
            << "";
        // The same type as the version 3 row keeps full navigation here, so the exclusion depends
        // on both type and version.
        QTest::newRow("d510.00 version 5 is not among them")
            << "d510.00"
            << "5" << FormKind::MultiRow << 3 << 2 << false << "EEEEEE"
            << "2/3";
        // View-only hides wizard, add and delete but keeps the three paging commands; state also
        // expects editingVisible to be false.
        QTest::newRow("view only: paging stays, sheet changes go")
            << doc << v << FormKind::MultiRow << 3 << 2 << true << "---EEE"
            << "2/3";
        // Page 5 of 2 is treated as page 2: the caption reads "2/2" and page down is disabled.
        QTest::newRow("page beyond the sheets counts as the last")
            << doc << v << FormKind::MultiRow << 2 << 5 << false << "EEEEDE"
            << "2/2";
    }
    void state()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(FormKind, kind);
        QFETCH(int, sheets);
        QFETCH(int, page);
        QFETCH(bool, viewOnly);
        QFETCH(QString, commands);
        QFETCH(QString, pageInfo);
        NavigationInput input;
        input.docType = type;
        input.version = version;
        input.formKind = kind;
        input.sheetCount = sheets;
        input.currentPage = page;
        input.viewOnly = viewOnly;
        const NavigationState state = DocumentNavigation::compute(input);
        QCOMPARE(letters(state), commands);
        // The caption is expected to be visible exactly when a non-empty caption is expected, so
        // simple and excluded forms have neither.
        QCOMPARE(state.pageInfoVisible, !pageInfo.isEmpty());
        QCOMPARE(state.pageInfo, pageInfo);
        QCOMPARE(state.editingVisible, !viewOnly);
    }

    void documentCheckFollowsInputRight()
    {
        NavigationInput input;
        input.inputRight = false;
        // Every other field keeps its default, so only inputRight changes between the two calls.
        QVERIFY(!DocumentNavigation::compute(input).documentCheckEnabled);
        input.inputRight = true;
        QVERIFY(DocumentNavigation::compute(input).documentCheckEnabled);
    }
};

ORVA_REGISTER_TEST(TestNavigation)
#include "tst_navigation.moc"
