// "Просмотр уведомления" of the outgoing documents window: a confirmation whose file is gone but
// whose archived copy exists is shown (verified again, as every confirmation) and linked to the
// entry; without either, text 376.

#include "delivery/disp.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/outdocmanager.h"
#include "ui/confirm/confirmwindow.h"
#include "ui/outdocs/outdocwindow.h"

#include "confirmfixture.h"
#include "pkidriver.h"
#include "temphome.h"
#include "testfiles.h"
#include "testpkifixture.h"
#include "testregistry.h"

#include <QDir>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

using namespace orva;
using namespace orva::test;

class TestOutDocView : public QObject
{
    Q_OBJECT

    std::unique_ptr<PkiFixture> m_pki;
    std::unique_ptr<TempHome> m_demo;

private Q_SLOTS:
    void initTestCase()
    {
        m_pki = std::make_unique<PkiFixture>();
        m_demo = std::make_unique<TempHome>();
        TResourceStr::instance().setFolder(m_demo->path());
        TResourceStr::instance().SetLanguage(1251);
    }

    void archivedConfirmationShows_data()
    {
        QTest::addColumn<bool>("archived");
        QTest::newRow("archived copy") << true;
        QTest::newRow("none") << false;
    }

    void archivedConfirmationShows()
    {
        QFETCH(bool, archived);
        TempHome home(true);
        QCOMPARE(StartLogging(home.path()), QString());
        const auto stopLogging = qScopeGuard([] { StopLogging(); });
        ConfirmFixture fixture(home.path(), m_pki->path());
        fixture.answerAll(false, false);
        const QString confirmation = fixture.entry().PathOfMessage.psrnconfirm;
        const QString copy = home.filePath(QStringLiteral("Repository/Uved/2027/") + ConfirmFixture::kDocId);
        if (archived)
            writeFile(copy, readFile(confirmation));
        QVERIFY(QFile::remove(confirmation));
        fixture.save();

        TDispOptions options;
        options.homeFolder = home.path();
        options.startDaemon = false;
        options.driverFactory = [&](int, const QString &) {
            auto driver = std::make_unique<PkiDriver>();
            driver->tempFolder = home.filePath(QStringLiteral("Temp"));
            driver->store = crypto::TrustStore::open(m_pki->path());
            return driver;
        };
        TDisp disp(options);
        QStringList told;
        QString shownNumber;
        WindowPrompts prompts;
        prompts.error = [&](QWidget *, const QString &text) { told << text; };
        prompts.inform = [&](QWidget *, const QString &text) { told << text; };
        prompts.runDialog = [&](QDialog &dialog) {
            if (auto *window = qobject_cast<TfmConfirmNP *>(&dialog))
                shownNumber = window->field(131)->text();
            return int(QDialog::Accepted);
        };
        OutDocWindowContext context;
        context.registry = &fixture.registry();
        context.disp = &disp;
        context.repositoryFolder = home.filePath(QStringLiteral("Repository"));
        context.iniFileName = home.filePath(QStringLiteral("Repository/client.ini"));
        context.login = QStringLiteral("admin");
        context.mayQuery = true;
        context.confirm.registry = &fixture.registry();
        context.confirm.disp = &disp;
        context.confirm.homeFolder = m_demo->path();
        context.confirm.tempFolder = home.filePath(QStringLiteral("Temp"));
        context.confirm.prompts = prompts;
        TfmOutDoc window(context, prompts);
        window.selectIds({ ConfirmFixture::kDocId });
        window.ViewConfirmation();
        if (!archived) {
            QCOMPARE(told, QStringList { GetString(376) });
            QCOMPARE(shownNumber, QString());
            return;
        }
        QCOMPARE(told, QStringList());
        QCOMPARE(shownNumber, QStringLiteral("6001-2026-000417"));
        TOutDocManager reread(fixture.registry().FileName(), home.path());
        reread.Refresh();
        QCOMPARE(QFileInfo(reread.FindById(ConfirmFixture::kDocId)->PathOfMessage.psrnconfirm).canonicalFilePath(),
            QFileInfo(copy).canonicalFilePath());
    }
};

ORVA_REGISTER_TEST(TestOutDocView)
#include "tst_outdocview.moc"
