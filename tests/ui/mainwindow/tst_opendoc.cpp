// Opening document files from the main window: unreadable files, the repair of old files, the
// user's auto-calculation around every opening, dropped files, and archive cleaning.

#include "mainfixture.h"

#include "document/saxdocumentreader.h"
#include "registry/presendcheck.h"
#include "testregistry.h"
#include "ui/mainwindow/mainwindowrules.h"
#include "users/userinfo.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace orva;
using namespace orva::test;

namespace {

// The fio of a demo declaration with an apostrophe written the old way, as byte 0x06.
QByteArray oldStyleFile(const QByteArray &written)
{
    QByteArray bytes = written;
    const int empty = bytes.indexOf("<fio/>");
    if (empty < 0)
        return {};
    return bytes.replace(empty, 6, QByteArray("<fio>O\x06") + "BRIEN</fio>");
}

const QByteArray kMalformed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<document type=\"d110.00\" version=\"19\">\n"
                              "  <form_110_00>\n"
                              "</document>\n";

} // namespace

class TestOpenDoc : public QObject
{
    Q_OBJECT

private slots:
    void unreadableFileShowsTheReaderErrorAndLogsWhere()
    {
        MainFixture f;
        QVERIFY(f.start());
        const QString file = f.home.filePath(QStringLiteral("broken.ovz"));
        writeFile(file, kMalformed);
        QVERIFY(!f.window->OpenDoc(file, TfmMain::OpenMode::Edit));
        const QStringList errors = f.prompts.texts(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.at(0).contains(QStringLiteral("broken.ovz")), qPrintable(errors.at(0)));
        const QString log = f.logText();
        static const QRegularExpression where(
            QStringLiteral("\\(Line: [1-9][0-9]* Symbol: [0-9]+ ErrorCode: -?[0-9]+\\)"));
        QVERIFY2(where.match(log).hasMatch(), qPrintable(log));
        // Nothing opened: the commands of a free window stay as they were.
        QVERIFY(!f.window->documentWindow());
        QVERIFY(f.window->findChild<QAction *>("acOpen")->isEnabled());
        QCOMPARE(readFile(file), kMalformed);
    }

    void oldFileIsRepairedOnlyWhenItMayBeWritten_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("for editing") << false;
        QTest::newRow("read-only") << true;
    }
    void oldFileIsRepairedOnlyWhenItMayBeWritten()
    {
        QFETCH(bool, readOnly);
        MainFixture f;
        QVERIFY(f.start());
        const QString file = f.writeDocument(QStringLiteral("old.ovz"));
        const QByteArray old = oldStyleFile(readFile(file));
        QVERIFY(old.contains('\x06'));
        writeFile(file, old);
        f.window->OpenDoc(file, TfmMain::OpenMode::CheckAndSend, readOnly);
        QVERIFY2(f.prompts.texts(QStringLiteral("error"))
                     .join(QLatin1Char('\n'))
                     .indexOf(QStringLiteral("Line"))
                < 0,
            "the repaired text must read as a document");
        if (readOnly) {
            QCOMPARE(readFile(file), old);
            QVERIFY(!QFile::exists(file + QStringLiteral(".bak")));
        } else {
            QByteArray repaired = old;
            repaired.replace('\x06', '\'');
            QCOMPARE(readFile(file), repaired);
            QCOMPARE(readFile(file + QStringLiteral(".bak")), old);
        }
    }

    void failedRepairParseWritesNothing()
    {
        MainFixture f;
        QVERIFY(f.start());
        const QString file = f.home.filePath(QStringLiteral("old-broken.ovz"));
        const QByteArray broken
            = QByteArray(kMalformed).replace("<form_110_00>", "<form_110_00 a=\"\x07\">");
        writeFile(file, broken);
        QVERIFY(!f.window->OpenDoc(file, TfmMain::OpenMode::Edit));
        QCOMPARE(readFile(file), broken);
        QVERIFY(!QFile::exists(file + QStringLiteral(".bak")));
    }

    void autoCalculationComesBackOnEveryPath_data()
    {
        QTest::addColumn<QString>("autoValue");
        QTest::addColumn<QString>("fileKind"); // "broken" or "document"
        QTest::addColumn<int>("mode");
        for (const char *value : { "1", "0" }) {
            QTest::addRow("unreadable, edit, auto %s", value) << value << "broken" << 1;
            QTest::addRow("unreadable, send, auto %s", value) << value << "broken" << 2;
            QTest::addRow("checked and sent, auto %s", value) << value << "document" << 2;
        }
    }
    void autoCalculationComesBackOnEveryPath()
    {
        QFETCH(QString, autoValue);
        QFETCH(QString, fileKind);
        QFETCH(int, mode);
        MainFixture f;
        QVERIFY(f.start());
        f.window->setAutoCalculation(autoValue == QLatin1String("1"));
        const QString file = fileKind == QLatin1String("broken")
            ? f.home.filePath(QStringLiteral("broken.ovz"))
            : f.writeDocument(QStringLiteral("doc.ovz"));
        if (fileKind == QLatin1String("broken"))
            writeFile(file, kMalformed);
        f.window->OpenDoc(file, TfmMain::OpenMode(mode));
        QCOMPARE(f.window->currentUser().autoCalc, autoValue);
        QCOMPARE(f.window->autoCalculationAction()->isChecked(), autoValue == QLatin1String("1"));
        // The profile has the user's own value.
        QVERIFY(readFile(f.home.filePath(QStringLiteral("profile.xml")))
                    .contains("<auto>" + autoValue.toLatin1() + "</auto>"));
    }

    void manyDroppedFilesAskOnceAndGoInDropOrder()
    {
        MainFixture f;
        QVERIFY(f.start());
        const QStringList files = { f.writeDocument(QStringLiteral("c.ovz")),
            f.writeDocument(QStringLiteral("a.ovz")), f.writeDocument(QStringLiteral("b.ovz")) };
        f.window->handleDroppedFiles(files);
        const QStringList asked = f.prompts.texts(QStringLiteral("ask"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0), TResourceStr::instance().GetString(95) + QStringLiteral("3 ."));
        // Each file is checked (and its outcome shown) in the order it was dropped.
        QStringList order;
        for (const Shown &shown : f.prompts.shown) {
            for (const QString &file : files) {
                if (shown.kind != QLatin1String("ask") && shown.text.contains(file))
                    order << file;
            }
        }
        QCOMPARE(order, files);
        QVERIFY(!f.window->documentWindow());
    }

    // The check before sending refuses an empty return: its box names the file, the
    // whole-document check never runs, and the user's auto-calculation is as it was.
    void droppedFileRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("autoValue");
        QTest::newRow("auto on") << "1";
        QTest::newRow("auto off") << "0";
    }
    void droppedFileRefusedBeforeSending()
    {
        QFETCH(QString, autoValue);
        MainFixture f;
        QVERIFY(f.start());
        f.window->setAutoCalculation(autoValue == QLatin1String("1"));
        const QString file = f.writeDocument(QStringLiteral("empty.ovz"));
        const QByteArray before = readFile(file);
        f.prompts.dropOperation = DropOperation::Send;
        f.window->handleDroppedFiles({ file });
        const QStringList errors = f.prompts.texts(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.at(0).startsWith(QDir::toNativeSeparators(file) + QStringLiteral("\n\n")
                     + preSendHeading()),
            qPrintable(errors.at(0)));
        QVERIFY(f.prompts.texts(QStringLiteral("inform")).isEmpty());
        QCOMPARE(f.window->currentUser().autoCalc, autoValue);
        QCOMPARE(f.window->autoCalculationAction()->isChecked(), autoValue == QLatin1String("1"));
        QCOMPARE(readFile(file), before);
    }

    void manyDroppedFilesAnsweredNoDoNothing()
    {
        MainFixture f;
        QVERIFY(f.start());
        f.prompts.answers = { QMessageBox::No };
        const QString file = f.writeDocument(QStringLiteral("a.ovz"));
        f.window->handleDroppedFiles({ file, file });
        QCOMPARE(f.prompts.shown.size(), 1);
    }

    void oneDroppedFileWithoutAChoiceDoesNothing()
    {
        MainFixture f;
        QVERIFY(f.start());
        const QString file = f.home.filePath(QStringLiteral("broken.ovz"));
        writeFile(file, kMalformed);
        f.prompts.dropOperation = DropOperation::None;
        f.window->handleDroppedFiles({ file });
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.prompts.shown.at(0).kind, QStringLiteral("choose"));
    }

    void batchCountsTheFilesThatFailed()
    {
        MainFixture f;
        QVERIFY(f.start());
        const QString broken = f.home.filePath(QStringLiteral("broken.ovz"));
        writeFile(broken, kMalformed);
        f.window->handleDroppedFiles({ broken, broken });
        QCOMPARE(f.window->batchErrors(), 2);
        QVERIFY(f.prompts.texts(QStringLiteral("inform")).contains(QStringLiteral("Ошибок - 2")));
    }

    void failedNewDocumentLeavesNothingBehind()
    {
        MainFixture f;
        QVERIFY(f.start());
        NewDocumentItem missing;
        missing.caption = QStringLiteral("Нет такой формы");
        missing.type = QStringLiteral("d999.00");
        missing.version = QStringLiteral("1");
        f.window->DocClick(missing);
        QCOMPARE(f.prompts.texts(QStringLiteral("error")).size(), 1);
        QVERIFY(f.logText().contains(QStringLiteral("d999.00")));
        QVERIFY(!f.window->documentWindow());
        QVERIFY(f.window->mdiArea()->subWindowList().isEmpty());
        QVERIFY(f.window->findChild<QAction *>("acOpen")->isEnabled());
        QVERIFY(f.window->newDocumentMenu()->menuAction()->isEnabled());
        QVERIFY(f.window->languageMenu()->menuAction()->isEnabled());
    }

    void saveDocumentAsWritesWhereTheUserChose_data()
    {
        QTest::addColumn<QString>("chosen"); // relative to the home; empty: cancelled
        QTest::addColumn<QString>("written");
        QTest::newRow("cancelled") << ""
                                   << "";
        QTest::newRow("with extension") << "out/a.ovz"
                                        << "out/a.ovz";
        QTest::newRow("extension added") << "out/b"
                                         << "out/b.ovz";
    }
    void saveDocumentAsWritesWhereTheUserChose()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        MainFixture f;
        QVERIFY(f.start());
        QDir(f.home.path()).mkpath(QStringLiteral("out"));
        f.prompts.saveFile = chosen.isEmpty() ? QString() : f.home.filePath(chosen);
        TDocumentData document(*f.store, QStringLiteral("d110.00"), QStringLiteral("19"));
        const QString path = f.window->SaveDocumentAs(document);
        QCOMPARE(path, written.isEmpty() ? QString() : f.home.filePath(written));
        QCOMPARE(QDir(f.home.filePath(QStringLiteral("out"))).entryList(QDir::Files).size(),
            written.isEmpty() ? 0 : 1);
        if (!written.isEmpty())
            QCOMPARE(ReadDocumentFile(*f.store, path)->type(), QStringLiteral("d110.00"));
    }

    void onlyLocalFilesAreDropped()
    {
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.ovz")),
            QUrl(QStringLiteral("https://example.org/b.ovz")),
            QUrl::fromLocalFile(QStringLiteral("/tmp/c d.ovz")) });
        QCOMPARE(droppedLocalFiles(data),
            QStringList({ QStringLiteral("/tmp/a.ovz"), QStringLiteral("/tmp/c d.ovz") }));
        QMimeData text;
        text.setText(QStringLiteral("/tmp/a.ovz"));
        QVERIFY(droppedLocalFiles(text).isEmpty());
    }

    void archiveCleaningRemovesLinksNotWhatTheyPointAt()
    {
        TempHome home(true);
        const QString outside = home.filePath(QStringLiteral("keep/important.ovz"));
        writeFile(outside, "keep");
        const QString archive = archiveFolder(home.path(), false, 2024);
        writeFile(archive + QStringLiteral("/d110.00.19/a.ovz"), "a");
        writeFile(archive + QStringLiteral("/b.ovz"), "b");
        QVERIFY(QFile::link(
            home.filePath(QStringLiteral("keep")), archive + QStringLiteral("/linked")));
        QVERIFY(QFile::link(outside, archive + QStringLiteral("/d110.00.19/file-link")));

        const ArchiveCleaning result = cleanArchive(archive);
        QVERIFY(result.folderFound);
        QCOMPARE(result.notDeleted, QStringList());
        QVERIFY(!QFileInfo::exists(archive));
        QCOMPARE(readFile(outside), QByteArray("keep"));
        QVERIFY(QFileInfo::exists(archiveFolder(home.path(), true, 0)));

        QVERIFY(!cleanArchive(archive).folderFound);
    }
};

ORVA_REGISTER_TEST(TestOpenDoc)
#include "tst_opendoc.moc"
