// The installed layout: `cmake --install` into a prefix gives a working bin/orva-cli that
// makes new homes from the sealed demo home installed beside it, wherever the prefix is moved.

#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using orva::test::readFile;
using orva::test::writeFile;

class TestInstall : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_prefix; // the installation, moved away from where it was installed

    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Runs the installed orva-cli with nothing of the build folder or the user's own folders
    // in its environment.
    Run runInstalled(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ORVA_BUNDLED_HOME"));
        environment.remove(QStringLiteral("ORVA_HOME"));
        environment.remove(QStringLiteral("ORVA_CLI"));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("user")));
        QProcess cli;
        cli.setProcessEnvironment(environment);
        cli.setWorkingDirectory(m_dir.path());
        cli.start(m_prefix + QStringLiteral("/bin/orva-cli"), arguments);
        Run run;
        if (!cli.waitForFinished(120000) || cli.exitStatus() != QProcess::NormalExit)
            return run;
        run.exitCode = cli.exitCode();
        run.out = QString::fromUtf8(cli.readAllStandardOutput());
        run.err = QString::fromUtf8(cli.readAllStandardError());
        return run;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString installed = m_dir.filePath(QStringLiteral("installed"));
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(ORVA_CMAKE_COMMAND),
            { QStringLiteral("--install"), QStringLiteral(ORVA_BUILD_DIR),
                QStringLiteral("--prefix"), installed });
        QVERIFY(install.waitForFinished(300000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
            install.readAll().constData());

        // Moved after installing: nothing may depend on the prefix it was installed to.
        m_prefix = m_dir.filePath(QStringLiteral("moved"));
        QVERIFY(QDir().rename(installed, m_prefix));
        QVERIFY(QFileInfo(m_prefix + QStringLiteral("/bin/orva-cli")).isExecutable());
        // A file only the installed demo home has: a home made from it carries it along. It
        // lies outside the repository, so the seal does not cover it.
        writeFile(m_prefix + QStringLiteral("/share/orva/home/installed-copy"), "marker");
    }

    void newHomeFromTheInstalledCopy()
    {
        const QString home = m_dir.filePath(QStringLiteral("new home"));
        const Run info = runInstalled({ QStringLiteral("--home"), home, QStringLiteral("info") });
        QVERIFY2(info.exitCode == 0, qPrintable(info.out + info.err));
        QVERIFY2(
            info.out.contains(QStringLiteral("создана из демонстрационной")), qPrintable(info.out));
        QCOMPARE(readFile(home + QStringLiteral("/installed-copy")), QByteArray("marker"));

        const Run verify = runInstalled(
            { QStringLiteral("--home"), home, QStringLiteral("repo"), QStringLiteral("verify") });
        QVERIFY2(verify.exitCode == 0, qPrintable(verify.out + verify.err));
        QVERIFY2(verify.out.contains(QStringLiteral(" цел.")), qPrintable(verify.out));
    }

    // Without its demo home the installation says what is missing and where; it never falls
    // back to the build folder's copy.
    void missingInstalledHomeIsReported()
    {
        const QString share = m_prefix + QStringLiteral("/share");
        const QString aside = m_prefix + QStringLiteral("/share-aside");
        QVERIFY(QDir().rename(share, aside));
        const QString home = m_dir.filePath(QStringLiteral("other home"));
        const Run info = runInstalled({ QStringLiteral("--home"), home, QStringLiteral("info") });
        QVERIFY(QDir().rename(aside, share));
        QCOMPARE(info.exitCode, 1);
        QVERIFY2(info.err.contains(
                     QStringLiteral("нет демонстрационной установки \"%1/orva/home\"").arg(share)),
            qPrintable(info.err));
        QVERIFY(!QFileInfo::exists(home));
    }
};

ORVA_REGISTER_TEST(TestInstall)
#include "tst_install.moc"
