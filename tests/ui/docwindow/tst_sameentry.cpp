// One way to enter a value: the same texts typed into the document window's fields and given
// to `orva-cli set` store the same values, and the two saved files are byte-identical.

#include "ui/docwindow/browser.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/page.h"
#include "ui/views/elementviews.h"

#include "browserfixture.h"
#include "clirun.h"
#include "testregistry.h"
#include "viewhelpers.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Turns the bytes into a QString, replaces every match of a space followed by id="{…}" (upper-case
// hex digits and dashes in braces) with an empty id, and encodes back to UTF-8. Any other
// difference between the two files is kept and fails the comparison.
QByteArray withoutId(QByteArray bytes)
{
    // Both documents changed, so each got a fresh id; everything else must be equal.
    static const QRegularExpression id(QStringLiteral(" id=\"\\{[0-9A-F-]+\\}\""));
    return QString::fromUtf8(bytes).replace(id, QStringLiteral(" id=\"\"")).toUtf8();
}

// A file that cannot be opened gives an empty array rather than failing here.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks the element up by page and tag, puts its form in the presenter and calls ShowPage(1), then
// returns the view bound to that very element. It returns null when the element is unknown or no
// view of the shown page is bound to it.
BoundView *viewOf(
    TShowControler &presenter, TDocumentData &document, const QString &page, const QString &tag)
{
    BaseElement *element = document.FindElement(page, tag);
    if (!element)
        return nullptr;
    presenter.SetForm(&element->form());
    presenter.ShowPage(1);
    // Matched by address, so only a view of this exact element counts, not one of another element
    // with the same tag.
    for (BoundView *view : presenter.views()) {
        if (&view->element() == element)
            return view;
    }
    return nullptr;
}

} // namespace

class TestSameEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each entry is PAGE.TAG=TEXT as typed. Each stored item is the value read back afterwards. In
    // the second row, 1234.567 becomes 1234.57 and 100.005 becomes 100, and taxable is 1234.57 −
    // 100 = 1134.57.
    void windowAndCommandLine_data()
    {
        QTest::addColumn<QStringList>("entries"); // PAGE.TAG=TEXT
        QTest::addColumn<QStringList>("stored"); // PAGE.TAG=VALUE afterwards
        QTest::newRow("fixed-length number padded")
            << QStringList { "page_110_00_01.rnn=42" }
            << QStringList { "page_110_00_01.rnn=000000000042" };
        QTest::newRow("amounts rounded, a total calculated")
            << QStringList { "page_110_00_02.income=1234.567", "page_110_00_02.deduct=100.005" }
            << QStringList { "page_110_00_02.income=1234.57", "page_110_00_02.deduct=100",
                   "page_110_00_02.taxable=1134.57" };
        QTest::newRow("date and text") << QStringList { "page_110_00_01.sign_date=01.02.2019",
            "page_110_00_03.head=ИВАНОВ И.И." }
                                       << QStringList { "page_110_00_01.sign_date=01.02.2019",
                                              "page_110_00_03.head=ИВАНОВ И.И." };
        QTest::newRow("emptied") << QStringList { "page_110_00_01.year=" }
                                 << QStringList { "page_110_00_01.year=" };
    }
    void windowAndCommandLine()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, stored);
        BrowserScreen screen(QStringLiteral("d110.00"), QStringLiteral("19"));
        // Auto-calculation is on, so a calculated total such as taxable is filled in.
        screen.host->user.autoCalc = QStringLiteral("1");
        // Saving first and copying gives both routes the same starting file. The window then works
        // on the reopened saved copy.
        QVERIFY(screen.window().saveAsCommand());
        const QString byWindow = screen.host->savePath;
        const QString byCli = screen.home.path() + QStringLiteral("/cli.ovz");
        QVERIFY(QFile::copy(byWindow, byCli));
        screen.reopen(byWindow);

        TShowControler &presenter = screen.window().presenter();
        for (const QString &entry : entries) {
            // section(0, 0) stops at the first '=', and section(1) keeps the rest.
            // "page_110_00_01.rnn=42" gives ref "page_110_00_01.rnn" and text "42". An empty text,
            // as in the "emptied" row, is kept.
            const QString ref = entry.section(QLatin1Char('='), 0, 0);
            const QString text = entry.section(QLatin1Char('='), 1);
            BoundView *view = viewOf(presenter, screen.document(),
                ref.section(QLatin1Char('.'), 0, 0), ref.section(QLatin1Char('.'), 1));
            QVERIFY2(view, qPrintable(ref));
            // The tab comes to the front and the field gets focus as a click would, before its
            // text is set and the edit committed.
            showTabOf(presenter, view->widget());
            focusView(view->widget());
            auto *edit = qobject_cast<QLineEdit *>(&view->widget());
            QVERIFY2(edit, qPrintable(ref));
            edit->setText(text);
            QVERIFY2(presenter.CommitEdit(), qPrintable(ref));
        }
        for (const QString &item : stored) {
            const QString ref = item.section(QLatin1Char('='), 0, 0);
            BaseElement *element = screen.document().FindElement(
                ref.section(QLatin1Char('.'), 0, 0), ref.section(QLatin1Char('.'), 1));
            QVERIFY2(element, qPrintable(ref));
            // The whole PAGE.TAG=VALUE string is compared, so a failure names the field.
            QCOMPARE(ref + QLatin1Char('=') + element->GetValue(1, -1), item);
        }
        QVERIFY(screen.window().saveCommand());

        // The command line gets the same PAGE.TAG=TEXT strings that were typed into the window.
        QStringList arguments { QStringLiteral("--home"), screen.home.path(), QStringLiteral("set"),
            byCli };
        arguments += entries;
        const CliResult result = runOrvaCli(arguments);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(withoutId(fileBytes(byCli)), withoutId(fileBytes(byWindow)));
    }
};

ORVA_REGISTER_TEST(TestSameEntry)
#include "tst_sameentry.moc"
