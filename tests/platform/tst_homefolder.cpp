/*
 * Tests how the program finds, checks and creates its home folder. resolveHomeFolder picks the
 * path in order: command line, then a non-empty ORVA_HOME, then a default under XDG_DATA_HOME. The
 * test points both variables into its own folder through EnvironmentOverride. ensureHomeFolder
 * fills a missing or empty home by copying a bundled tree, keeps symbolic links as links, makes
 * the result owner-only, and leaves an existing home untouched. init gives every test and data row
 * a new temporary folder, and makeBundled builds the small source tree in it.
 */
#include "platform/homefolder.h"

#include "foundation/atomicsave.h"

#include "testfiles.h"
#include "testregistry.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orva;
using orva::test::readFile;
using orva::test::writeFile;

namespace {

// Sets or clears an environment variable for the lifetime of the object.
class EnvironmentOverride
{
public:
    // Records whether the variable was set, and its old bytes, before changing it. This lets the
    // destructor tell "unset" apart from "set to empty". A null value unsets the variable, while
    // an empty non-null value sets it to an empty string.
    EnvironmentOverride(const char *name, const QString &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    // Puts back exactly the earlier state: the old bytes if the variable was set, otherwise no
    // variable at all.
    ~EnvironmentOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The callers pass string
    // literals.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestHomeFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row. Replacing the pointer destroys the
    // previous temporary folder, so no row sees another's files.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void resolutionOrder_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("environment"); // null: not set
        QTest::addColumn<QString>("expected"); // relative to the test folder
        QTest::addColumn<int>("source");
        QTest::newRow("command line wins") << "cli"
                                           << "env"
                                           << "cli" << int(HomeFolder::CommandLine);
        QTest::newRow("environment next") << ""
                                          << "env"
                                          << "env" << int(HomeFolder::Environment);
        // An empty but non-null string sets ORVA_HOME to "", which must count as unset and lead to
        // the default.
        QTest::newRow("empty environment ignored") << ""
                                                   << ""
                                                   << "xdg/orva" << int(HomeFolder::Default);
        QTest::newRow("default") << "" << QString() << "xdg/orva" << int(HomeFolder::Default);
        // "a/../cli/" becomes base + "/a/../cli/", which resolves to base/cli with the trailing
        // slash dropped.
        QTest::newRow("cleaned") << "a/../cli/" << QString() << "cli"
                                 << int(HomeFolder::CommandLine);
    }

    void resolutionOrder()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, environment);
        QFETCH(QString, expected);
        QFETCH(int, source);
        const QString base = m_dir->path();
        // Empty strings stay empty, so an empty command line still means "no option given". For
        // example, "env" becomes base + "/env".
        const auto inBase = [&](const QString &p) { return p.isEmpty() ? p : base + "/" + p; };
        const EnvironmentOverride home(
            "ORVA_HOME", environment.isEmpty() ? environment : inBase(environment));
        // With XDG_DATA_HOME at base/xdg, the default home comes out as base/xdg/orva, as the rows
        // expect.
        const EnvironmentOverride xdg("XDG_DATA_HOME", base + "/xdg");
        const HomeFolder resolved = resolveHomeFolder(inBase(commandLine));
        QCOMPARE(resolved.path, QDir::cleanPath(base + "/" + expected));
        QCOMPARE(int(resolved.source), source);
        // The folder is fresh for each row, so finding no folder proves resolution created
        // nothing.
        QVERIFY(!QFileInfo::exists(resolved.path)); // resolving touches nothing
    }

    void homeOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("outcome"); // the folder, "parse error" or "refused"
        QTest::newRow("separate") << QStringList { "orva", "--home", "/a" } << "/a";
        QTest::newRow("joined") << QStringList { "orva", "--home=/b" } << "/b";
        QTest::newRow("absent") << QStringList { "orva" } << "";
        // The option takes a value, so a bare "--home" already fails in QCommandLineParser. An
        // empty value or a second "--home" parses fine but is rejected by homeOptionValue with
        // HomeFolderError. When the option is absent, the result is an empty string.
        QTest::newRow("missing value") << QStringList { "orva", "--home" } << "parse error";
        QTest::newRow("empty value") << QStringList { "orva", "--home=" } << "refused";
        QTest::newRow("given twice")
            << QStringList { "orva", "--home", "/a", "--home", "/b" } << "refused";
    }

    void homeOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, outcome);
        QCommandLineParser parser;
        parser.addOption(orva::homeOption());
        const bool parsed = parser.parse(arguments);
        QCOMPARE(parsed, outcome != QLatin1String("parse error"));
        if (!parsed)
            return;
        if (outcome == QLatin1String("refused"))
            QVERIFY_THROWS_EXCEPTION(HomeFolderError, homeOptionValue(parser));
        else
            QCOMPARE(homeOptionValue(parser), outcome);
    }

    void missingHomeIsCopiedFromTheDemo()
    {
        const QString base = m_dir->path();
        const QString bundled = makeBundled();
        // The third field, created, starts false. ensureHomeFolder sets it true only when it
        // copies the bundled tree.
        HomeFolder home { base + "/new/home", HomeFolder::CommandLine, false };
        ensureHomeFolder(home, bundled);
        QVERIFY(home.created);
        QCOMPARE(readFile(home.path + "/registry.ini"), QByteArray("[k]\n@=v\n"));
        QCOMPARE(readFile(home.path + "/Repository/spr/a.xml"), QByteArray("<a/>"));
        const QFileInfo link(home.path + "/outside-link");
        QVERIFY(link.isSymLink()); // copied as a link, not as the folder it points to
        QCOMPARE(link.symLinkTarget(), base + "/outside");
        QCOMPARE(
            QDir(base + "/new").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { "home" }); // no staging folder left

        // An existing home is used as it is.
        saveFileAtomically(home.path + "/registry.ini", "changed");
        // A new HomeFolder with created false: if it stays false and "changed" survives, nothing
        // was copied over the existing home.
        HomeFolder again { home.path, HomeFolder::CommandLine, false };
        ensureHomeFolder(again, bundled);
        QVERIFY(!again.created);
        QCOMPARE(readFile(home.path + "/registry.ini"), QByteArray("changed"));
    }

    // A new home is its owner's alone, and so is the password file in it from the start.
    void newHomeIsPrivate_data()
    {
        QTest::addColumn<bool>("emptyFolder");
        // The first row leaves the home to be made from nothing; the second makes an empty folder
        // first, which must also be filled.
        QTest::newRow("created") << false;
        QTest::newRow("empty folder filled") << true;
    }
    void newHomeIsPrivate()
    {
        QFETCH(bool, emptyFolder);
        HomeFolder home { m_dir->path() + "/private", HomeFolder::CommandLine, false };
        if (emptyFolder)
            QVERIFY(QDir().mkpath(home.path));
        ensureHomeFolder(home, makeBundled());
        // QFile reports the bits for the current user as well as for the owner. For files the test
        // owns, both are set together.
        const QFileDevice::Permissions owner
            = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        // The folder also needs the execute bits to be entered. No group or other bits may appear,
        // even though the bundled profile.xml is readable by group and others.
        QCOMPARE(QFile::permissions(home.path), owner | QFile::ExeOwner | QFile::ExeUser);
        QCOMPARE(QFile::permissions(home.path + "/profile.xml"), owner);
    }

    void emptyFolderIsFilled()
    {
        const QString bundled = makeBundled();
        HomeFolder home { m_dir->path() + "/empty", HomeFolder::Environment, false };
        QVERIFY(QDir().mkpath(home.path));
        ensureHomeFolder(home, bundled);
        QVERIFY(home.created);
        QVERIFY(QFileInfo::exists(home.path + "/registry.ini"));
    }

    void fileInsteadOfFolderFails()
    {
        HomeFolder home { m_dir->path() + "/file", HomeFolder::CommandLine, false };
        // A regular file at the home path must raise HomeFolderError rather than be replaced or
        // used.
        saveFileAtomically(home.path, "x");
        QVERIFY_THROWS_EXCEPTION(HomeFolderError, ensureHomeFolder(home, makeBundled()));
    }

    // The run command's promise: version and the home in use, the home made when missing.
    void cliPrintsVersionAndHome()
    {
        const QString home = m_dir->path() + "/cli-home";
        QProcess cli;
        // Only --home is given, with no command. The default command must still make the home and
        // print the version and the home's path.
        cli.start(qEnvironmentVariable("ORVA_CLI"), { "--home", home });
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        const QString output = QString::fromUtf8(cli.readAllStandardOutput());
        QVERIFY2(output.startsWith("ORVA " ORVA_VERSION "\n"), qPrintable(output));
        QVERIFY2(output.contains(home), qPrintable(output));
        QVERIFY(QFileInfo::exists(home + "/registry.ini"));
        // The demo home's document types follow, one version a line.
        QVERIFY2(output.contains(QRegularExpression("\\nd110\\.00\\t18\\t")), qPrintable(output));

        // The second run names the home only through ORVA_HOME, after the first run has already
        // made it.
        QProcess fromEnvironment;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ORVA_HOME", home);
        fromEnvironment.setProcessEnvironment(environment);
        fromEnvironment.start(qEnvironmentVariable("ORVA_CLI"), { "info" });
        QVERIFY(fromEnvironment.waitForFinished(60000));
        QVERIFY(QString::fromUtf8(fromEnvironment.readAllStandardOutput()).contains(home));
    }

private:
    // A small bundled home with a folder, a file and a link to a folder outside it.
    QString makeBundled()
    {
        const QString base = m_dir->path();
        // The outside folder really exists, so the link points at a real folder, and copying it as
        // a folder would go unnoticed without the isSymLink check.
        QDir().mkpath(base + "/outside");
        saveFileAtomically(base + "/outside/secret.txt", "secret");
        QDir().mkpath(base + "/bundled/Repository/spr");
        saveFileAtomically(base + "/bundled/registry.ini", "[k]\n@=v\n");
        saveFileAtomically(base + "/bundled/profile.xml", "<profile/>");
        // Group and other read bits on the source let newHomeIsPrivate show that these bits do not
        // reach the new home.
        QFile::setPermissions(base + "/bundled/profile.xml",
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        saveFileAtomically(base + "/bundled/Repository/spr/a.xml", "<a/>");
        // The link has an absolute target, which missingHomeIsCopiedFromTheDemo expects unchanged
        // in the copy.
        QFile::link(base + "/outside", base + "/bundled/outside-link");
        return base + "/bundled";
    }

    // Held by pointer so init can swap in a new folder before each test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

ORVA_REGISTER_TEST(TestHomeFolder)
#include "tst_homefolder.moc"
