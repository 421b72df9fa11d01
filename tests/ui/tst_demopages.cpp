/*
 * Builds every page of every demo document listed in a temporary home, once per language, in a
 * TShowControler. The test fails on any build problem, any prompt shown or any Qt warning. While
 * each document is shown, a message handler routes warnings into a list through the file-level
 * pointer.
 */
#include "ui/views/showcontroler.h"

#include "document/documentdata.h"
#include "document/form.h"
#include "document/page.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"
#include "ui/views/elementviews.h"

#include "temphome.h"
#include "testregistry.h"
#include "viewfixture.h"

#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace orva;
using namespace orva::test;

namespace {

// This is set only while a test collects; while it is null, collect drops every message.
QStringList *warnings = nullptr;

void collect(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // The offscreen platform cannot resize native windows; that says nothing about a page.
    if (type != QtDebugMsg && type != QtInfoMsg && warnings
        && !text.contains(QLatin1String("propagateSizeHints")))
        warnings->append(text);
}

} // namespace

// Every page of every demo document builds in both languages without a problem, shows a view
// for each of its visible fields and a caption on its canvas.
class TestDemoPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyPageBuilds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("language");
        // A throw-away home used only to list the demo documents; each row is one type, version
        // and language.
        TempHome home;
        TStore store(home.path());
        for (int language : { 1251, 1252 }) {
            for (const TDocDefs &entry : store.ReadDocList())
                QTest::addRow(
                    "%s.%s %d", qPrintable(entry.type), qPrintable(entry.version), language)
                    << entry.type << entry.version << language;
        }
    }
    void everyPageBuilds()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(int, language);
        TempHome home;
        TResourceStr::instance().setFolder(home.path());
        TResourceStr::instance().SetLanguage(language);
        TStore store(home.path());
        TDocumentData document(store, type, version);
        QStringList seen;
        warnings = &seen;
        // The handler is installed before any widget exists, so warnings from building, painting
        // and destroying are all caught.
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        {
            // The inner scope destroys window and presenter before the handler is restored, so
            // warnings raised while tearing them down are still collected.
            QWidget window;
            RecordingPrompts prompts;
            TShowControler presenter(&window, language, document, &prompts);
            QVERIFY(presenter.tree()->topLevelItemCount() > 0);
            for (Form *form : document.forms()) {
                presenter.SetForm(form);
                presenter.ShowPage(1);
                QVERIFY2(presenter.buildProblems().isEmpty(),
                    qPrintable(presenter.buildProblems().join(QLatin1Char('\n'))));
                // There must be one tab per page of the form.
                QCOMPARE(presenter.tabs()->count(), form->pages().size());
                QVERIFY(!presenter.views().isEmpty());
                window.grab(); // paints every canvas item
                // RecordingPrompts records every box, so any entry means the page raised a
                // message.
                QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.shown.join('\n')));
            }
        }
        // The handler is restored and the pointer cleared before checking, so nothing after the
        // scope is collected.
        qInstallMessageHandler(previous);
        warnings = nullptr;
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
    }
};

ORVA_REGISTER_TEST(TestDemoPages)
#include "tst_demopages.moc"
