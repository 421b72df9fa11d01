// The installed layout: `cmake --install` into a prefix gives a working bin/orva-cli that
// makes new homes from the sealed demo home installed beside it, wherever the prefix is moved,
// and the files a desktop needs to offer ORVA and open *.ovz files with it.

#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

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

    // Runs the installed orva-cli (of `prefix`, by default the moved installation) with
    // nothing of the build folder or the user's own folders in its environment.
    Run runInstalled(const QStringList &arguments, const QString &prefix = {})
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
        cli.start(
            (prefix.isEmpty() ? m_prefix : prefix) + QStringLiteral("/bin/orva-cli"), arguments);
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

    // A command that needs the network part of the program (here the delivery client's
    // settings) runs from the moved installation just as the others do, on a home made from
    // the installed copy.
    void networkCommandRuns()
    {
        const QString home = m_dir.filePath(QStringLiteral("delivery home"));
        const Run version = runInstalled(
            { QStringLiteral("--home"), home, QStringLiteral("delivery"), QStringLiteral("version") });
        QVERIFY2(version.exitCode == 0, qPrintable(version.out + version.err));
        QVERIFY2(version.out.contains(QStringLiteral("Адрес службы ВКРТ: ")), qPrintable(version.out));
        QCOMPARE(readFile(home + QStringLiteral("/installed-copy")), QByteArray("marker"));
    }

    // The desktop program runs from the moved installation (offscreen, as the tests run).
    void desktopProgramRuns()
    {
        QProcess orva;
        orva.setProcessChannelMode(QProcess::MergedChannels);
        orva.start(m_prefix + QStringLiteral("/bin/orva"), { QStringLiteral("--version") });
        QVERIFY(orva.waitForFinished(60000));
        const QString out = QString::fromUtf8(orva.readAll());
        QVERIFY2(
            orva.exitStatus() == QProcess::NormalExit && orva.exitCode() == 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral(ORVA_VERSION)), qPrintable(out));
    }

    // The delivery client lies beside the programs of the moved installation.
    void deliveryClientInstalled()
    {
        QProcess kortd;
        kortd.setProcessChannelMode(QProcess::MergedChannels);
        kortd.start(m_prefix + QStringLiteral("/bin/orva-kortd"), { QStringLiteral("--version") });
        QVERIFY(kortd.waitForFinished(60000));
        const QString out = QString::fromUtf8(kortd.readAll());
        QVERIFY2(
            kortd.exitStatus() == QProcess::NormalExit && kortd.exitCode() == 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral(ORVA_VERSION)), qPrintable(out));
    }

    void desktopFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("pngSize"); // 0: not a PNG
        QTest::newRow("desktop entry") << "share/applications/orva.desktop" << 0;
        QTest::newRow("MIME type") << "share/mime/packages/orva.xml" << 0;
        QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/orva.svg" << 0;
        QTest::newRow("48 icon") << "share/icons/hicolor/48x48/apps/orva.png" << 48;
        QTest::newRow("256 icon") << "share/icons/hicolor/256x256/apps/orva.png" << 256;
        QTest::newRow("user guide") << "share/orva/home/Help/ru/index.html" << 0;
        QTest::newRow("user guide, Kazakh") << "share/orva/home/Help/kz/index.html" << 0;
    }

    void desktopFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, pngSize);
        const QByteArray content = readFile(m_prefix + QLatin1Char('/') + file);
        QVERIFY2(content != "<unreadable>" && !content.isEmpty(), qPrintable(file));
        if (pngSize > 0) {
            // The width and height of the PNG header's first chunk.
            QVERIFY(content.startsWith("\x89PNG\r\n\x1a\n") && content.size() > 24);
            QCOMPARE(qFromBigEndian<quint32>(content.constData() + 16), quint32(pngSize));
            QCOMPARE(qFromBigEndian<quint32>(content.constData() + 20), quint32(pngSize));
        }
    }

    // The desktop entry starts the installed program with the chosen files, for the MIME type
    // the installation defines for *.ovz.
    void desktopEntryOpensDocuments()
    {
        const QString entry = m_prefix + QStringLiteral("/share/applications/orva.desktop");
        const QStringList lines = QString::fromUtf8(readFile(entry)).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("Exec=orva %f")));
        QVERIFY(lines.contains(QStringLiteral("Icon=orva")));
        QVERIFY(lines.contains(QStringLiteral("MimeType=application/x-orva-document;")));
        QVERIFY(QFileInfo(m_prefix + QStringLiteral("/bin/orva")).isExecutable());

        const QString validate
            = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        const QString updateMime
            = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        if (validate.isEmpty() || updateMime.isEmpty())
            QSKIP("desktop-file-validate or update-mime-database is missing "
                  "(scripts/install-deps.sh installs them)");
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(validate, { entry });
        QVERIFY(check.waitForFinished(60000));
        QVERIFY2(check.exitCode() == 0 && check.readAll().trimmed().isEmpty(),
            qPrintable(QString::fromUtf8(check.readAll())));

        // The MIME package compiles into a database that maps *.ovz to the entry's type.
        const QString mime = m_dir.filePath(QStringLiteral("mime"));
        QVERIFY(QDir().mkpath(mime + QStringLiteral("/packages")));
        QVERIFY(QFile::copy(m_prefix + QStringLiteral("/share/mime/packages/orva.xml"),
            mime + QStringLiteral("/packages/orva.xml")));
        QProcess update;
        update.setProcessChannelMode(QProcess::MergedChannels);
        update.start(updateMime, { mime });
        QVERIFY(update.waitForFinished(60000));
        QVERIFY2(update.exitCode() == 0, update.readAll().constData());
        QVERIFY2(readFile(mime + QStringLiteral("/globs2"))
                     .contains("application/x-orva-document:*.ovz"),
            readFile(mime + QStringLiteral("/globs2")).constData());
    }

    // The Debian package holds the same installation under /usr and depends on the libraries
    // the programs link; unpacked anywhere, its programs run and its demo home is sealed.
    void debianPackage()
    {
        const QString cpack
            = QFileInfo(QStringLiteral(ORVA_CMAKE_COMMAND)).dir().filePath(QStringLiteral("cpack"));
        if (QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty()
            || !QFileInfo(cpack).isExecutable())
            QSKIP("cpack or dpkg-shlibdeps (dpkg-dev) is missing (scripts/install-deps.sh "
                  "installs them)");
        const QString out = m_dir.filePath(QStringLiteral("package"));
        QProcess make;
        make.setProcessChannelMode(QProcess::MergedChannels);
        make.start(cpack,
            { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out,
                QStringLiteral("--config"),
                QStringLiteral(ORVA_BUILD_DIR) + QStringLiteral("/CPackConfig.cmake") });
        QVERIFY(make.waitForFinished(600000));
        QVERIFY2(make.exitCode() == 0, make.readAll().constData());
        const QStringList debs = QDir(out).entryList({ QStringLiteral("*.deb") }, QDir::Files);
        QCOMPARE(debs.size(), 1);
        const QString deb = QDir(out).filePath(debs.first());

        QProcess field;
        field.start(
            QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), deb, QStringLiteral("Depends") });
        QVERIFY(field.waitForFinished(60000));
        const QString depends = QString::fromUtf8(field.readAllStandardOutput());
        for (const char *package : { "libqt6core6", "libqt6gui6", "libxml2", "libssl3", "zlib1g",
                 "qt6-qpa-plugins", "fonts-dejavu-core" })
            QVERIFY2(depends.contains(QLatin1String(package)), qPrintable(depends));

        const QString root = m_dir.filePath(QStringLiteral("unpacked"));
        QProcess unpack;
        unpack.setProcessChannelMode(QProcess::MergedChannels);
        unpack.start(QStringLiteral("dpkg-deb"), { QStringLiteral("-x"), deb, root });
        QVERIFY(unpack.waitForFinished(60000));
        QVERIFY2(unpack.exitCode() == 0, unpack.readAll().constData());
        for (const char *file :
            { "usr/share/applications/orva.desktop", "usr/share/mime/packages/orva.xml",
                "usr/share/icons/hicolor/scalable/apps/orva.svg",
                "usr/share/orva/home/Help/ru/index.html" })
            QVERIFY2(QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(file)), file);

        const QString home = m_dir.filePath(QStringLiteral("package home"));
        const Run verify = runInstalled(
            { QStringLiteral("--home"), home, QStringLiteral("repo"), QStringLiteral("verify") },
            root + QStringLiteral("/usr"));
        QVERIFY2(verify.exitCode == 0, qPrintable(verify.out + verify.err));
        const Run delivery = runInstalled(
            { QStringLiteral("--home"), home, QStringLiteral("delivery"), QStringLiteral("version") },
            root + QStringLiteral("/usr"));
        QVERIFY2(delivery.exitCode == 0, qPrintable(delivery.out + delivery.err));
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
