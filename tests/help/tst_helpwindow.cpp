// The help window: which topics it opens, that links never lead out of the help folder, its
// keyboard navigation, one window for every request, and the guide pages of the demo home.

#include "ui/help/helpwindow.h"

#include "repository/store.h"
#include "ui/views/showcontroler.h"

#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

using namespace orva;
using orva::test::TempHome;
using orva::test::writeFile;

namespace {

QByteArray page(const QByteArray &title, const QByteArray &body)
{
    return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body
        + "</body></html>";
}

} // namespace

class TestHelpWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_help; // a small help folder with a page that tries to leave it

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_help = m_dir.filePath(QStringLiteral("Help"));
        writeFile(m_help + QStringLiteral("/ru/index.html"),
            page("Начало",
                "<p><a href=\"next.html\">Дальше</a></p>"
                "<p><a href=\"../../outside.html\">Наружу</a></p>"
                "<p><a href=\"http://example.com/\">Сайт</a></p>"));
        writeFile(m_help + QStringLiteral("/ru/next.html"), page("Дальше", "<p id=\"a\">Два</p>"));
        writeFile(m_help + QStringLiteral("/ru/notes.txt"), "plain text");
        writeFile(m_dir.filePath(QStringLiteral("outside.html")), page("Снаружи", "secret"));
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("outside.html")),
            m_help + QStringLiteral("/ru/link.html")));
    }

    void topics_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("page") << "ru/index.html" << true;
        QTest::newRow("page with anchor") << "ru/next.html#a" << true;
        QTest::newRow("backslashes") << "ru\\next.html" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("folder") << "ru" << false;
        QTest::newRow("missing") << "ru/missing.html" << false;
        QTest::newRow("not a page") << "ru/notes.txt" << false;
        QTest::newRow("absolute") << m_help + QStringLiteral("/ru/index.html") << false;
        QTest::newRow("parent") << "../outside.html" << false;
        QTest::newRow("parent inside") << "ru/../ru/index.html" << false;
        QTest::newRow("link out of the folder") << "ru/link.html" << false;
        QTest::newRow("file scheme") << "file:///etc/passwd" << false;
        QTest::newRow("web") << "http://example.com/index.html" << false;
        QTest::newRow("control character") << "ru/ind\x01ex.html" << false;
    }

    void topics()
    {
        QFETCH(QString, topic);
        QFETCH(bool, accepted);
        QCOMPARE(helpTopicUrl(m_help, topic).has_value(), accepted);

        HelpWindow window;
        QVERIFY(window.showTopic(m_help, QStringLiteral("ru/next.html")));
        QString error;
        QCOMPARE(window.showTopic(m_help, topic, &error), accepted);
        if (!accepted) {
            // A refused topic leaves the page shown and names the file it looked for.
            QCOMPARE(window.currentTopic(), QStringLiteral("ru/next.html"));
            QVERIFY2(error.startsWith(m_help), qPrintable(error));
        }
    }

    // Links, style sheets and images that lead out of the help folder are not followed.
    void linksStayInsideTheFolder_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("outside");
        QTest::newRow("parent") << "../../outside.html" << true;
        QTest::newRow("absolute file")
            << QUrl::fromLocalFile(m_dir.filePath("outside.html")).toString() << true;
        QTest::newRow("web") << "http://example.com/" << true;
        QTest::newRow("symbolic link") << "link.html" << true;
        QTest::newRow("not a page") << "notes.txt" << false;
    }

    void linksStayInsideTheFolder()
    {
        QFETCH(QString, link);
        QFETCH(bool, outside);
        HelpWindow window;
        QVERIFY(window.showTopic(m_help, QStringLiteral("ru/index.html")));
        window.browser()->setSource(QUrl(link));
        QCOMPARE(window.currentTopic(), QStringLiteral("ru/index.html"));
        QVERIFY(!window.browser()->toPlainText().contains(QStringLiteral("secret")));
        // Style sheets and images load from inside the folder only.
        QCOMPARE(
            window.browser()->loadResource(QTextDocument::StyleSheetResource, QUrl(link)).isValid(),
            !outside);
    }

    void keyboardNavigation()
    {
        HelpWindow window;
        QVERIFY(window.showTopic(m_help, QStringLiteral("ru/index.html")));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.windowTitle().contains(QStringLiteral("Начало")));
        QVERIFY(!window.backAction()->isEnabled());

        // Tab selects the first link, Enter follows it.
        QTest::keyClick(window.browser(), Qt::Key_Tab);
        QTest::keyClick(window.browser(), Qt::Key_Return);
        QCOMPARE(window.currentTopic(), QStringLiteral("ru/next.html"));
        QVERIFY(window.windowTitle().contains(QStringLiteral("Дальше")));
        QVERIFY(window.backAction()->isEnabled());

        QTest::keySequence(&window, window.backAction()->shortcut());
        QCOMPARE(window.currentTopic(), QStringLiteral("ru/index.html"));
        QVERIFY(window.forwardAction()->isEnabled());
        QTest::keySequence(&window, window.forwardAction()->shortcut());
        QCOMPARE(window.currentTopic(), QStringLiteral("ru/next.html"));
        QTest::keySequence(&window, window.homeAction()->shortcut());
        QCOMPARE(window.currentTopic(), QStringLiteral("ru/index.html"));

        QTest::keyClick(window.browser(), Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    // Every request goes to one window, and a view's help link lands there too.
    void oneWindowForEveryRequest()
    {
        TempHome home;
        QVERIFY(home.isValid());
        TStore::createInstance(home.path());
        QWidget mainWindow;
        QVERIFY(ShowHelp(&mainWindow, UserGuideTopic(1251)));
        HelpWindow *window = SharedHelpWindow(&mainWindow);
        QCOMPARE(window->currentTopic(), QStringLiteral("ru/index.html"));
        QCOMPARE(window->parentWidget(), &mainWindow);

        QVERIFY(ShowHelp(nullptr, UserGuideTopic(1252)));
        QCOMPARE(SharedHelpWindow(nullptr), window);
        QCOMPARE(window->currentTopic(), QStringLiteral("kz/index.html"));

        WidgetPrompts().openHelp(home.filePath(QStringLiteral("Help/ru/save.html")));
        QCOMPARE(window->currentTopic(), QStringLiteral("ru/save.html"));
        QCOMPARE(mainWindow.findChildren<HelpWindow *>().size(), 1);
        TStore::destroyInstance();
    }

    // The user guide of a new home: every link of every page reaches a page or style sheet
    // of the guide, and each page exists in both languages.
    void guidePagesOfTheDemoHome()
    {
        TempHome home;
        QVERIFY(home.isValid());
        const QString help = home.filePath(QStringLiteral("Help"));
        const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
        QStringList pages[2];
        const QString languages[2] = { QStringLiteral("ru"), QStringLiteral("kz") };
        for (int i = 0; i < 2; ++i) {
            QDir folder(help + QLatin1Char('/') + languages[i]);
            pages[i] = folder.entryList({ QStringLiteral("*.html") }, QDir::Files, QDir::Name);
            QVERIFY2(pages[i].contains(QStringLiteral("index.html")), qPrintable(folder.path()));
            for (const QString &name : pages[i]) {
                const QString text = QString::fromUtf8(orva::test::readFile(folder.filePath(name)));
                QVERIFY2(text.contains(QStringLiteral("<title>")), qPrintable(name));
                for (auto it = link.globalMatch(text); it.hasNext();) {
                    const QString target = it.next().captured(1).section(QLatin1Char('#'), 0, 0);
                    const QString path = QDir::cleanPath(folder.filePath(target));
                    QVERIFY2(path.startsWith(help + QLatin1Char('/')) && QFileInfo(path).isFile(),
                        qPrintable(languages[i] + QLatin1Char('/') + name + QStringLiteral(": ")
                            + target));
                }
                HelpWindow window;
                QVERIFY(window.showTopic(help, languages[i] + QLatin1Char('/') + name));
                QVERIFY(!window.browser()->toPlainText().trimmed().isEmpty());
                QVERIFY(window.browser()
                            ->loadResource(QTextDocument::StyleSheetResource,
                                QUrl(QStringLiteral("../help.css")))
                            .isValid());
            }
        }
        QCOMPARE(pages[0], pages[1]);
    }
};

ORVA_REGISTER_TEST(TestHelpWindow)
#include "tst_helpwindow.moc"
