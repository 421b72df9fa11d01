#include "ui/confirm/confirmwindow.h"

#include "delivery/authorityanswers.h"
#include "delivery/crypto/cryptohome.h"
#include "delivery/disp.h"
#include "foundation/atomicsave.h"
#include "foundation/filesystem.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/confirmdocument.h"
#include "inbox/pluginactions.h"
#include "repository/codetables.h"
#include "ui/confirm/confirmreport.h"

#include "clirun.h"
#include "confirmfixture.h"
#include "pdfwords.h"
#include "pkidriver.h"
#include "temphome.h"
#include "testfiles.h"
#include "testpkifixture.h"
#include "testregistry.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

const QString &kDocId = ConfirmFixture::kDocId;

constexpr double kPointsPerMm = 72.0 / 25.4;

} // namespace

class TestConfirmWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<PkiFixture> m_pki;
    std::unique_ptr<crypto::TrustStore> m_trust;
    std::unique_ptr<TempHome> m_demo; // templates, background and texts
    std::unique_ptr<TempHome> m_home; // the registry and its files
    std::unique_ptr<ConfirmFixture> m_fixture;
    std::unique_ptr<StoreConfirmCrypto> m_crypto;
    QString m_signFailure;
    // What the prompts were asked.
    QStringList m_errors;
    QStringList m_informs;
    QString m_saveAnswer;
    QList<Report> m_previews;
    QList<QDialog *> m_dialogs;
    std::function<void(QDialog &)> m_onDialog;

    QString demo() const { return m_demo->path(); }
    QString temp() const { return m_home->filePath(QStringLiteral("Temp")); }

    WindowPrompts prompts()
    {
        WindowPrompts p;
        p.error = [this](QWidget *, const QString &text) { m_errors << text; };
        p.inform = [this](QWidget *, const QString &text) { m_informs << text; };
        p.saveFile = [this](QWidget *, const QString &, const QString &, const QString &) { return m_saveAnswer; };
        p.preview = [this](QWidget *, const Report &report, const QString &) { m_previews << report; };
        p.runDialog = [this](QDialog &dialog) {
            if (m_onDialog)
                m_onDialog(dialog);
            return int(QDialog::Accepted);
        };
        return p;
    }
    std::unique_ptr<TConfirmDocument> loaded()
    {
        auto document = std::make_unique<TConfirmDocument>(&m_fixture->registry(), *m_crypto, temp());
        if (!document->LoadFromRegistry(kDocId))
            qWarning("%s", qPrintable(document->failure()));
        return document;
    }
    static void setLanguage(int id)
    {
        TResourceStr::instance().SetLanguage(id);
        const QList<QWidget *> widgets = QApplication::topLevelWidgets();
        for (QWidget *widget : widgets) {
            QEvent change(QEvent::LanguageChange);
            QApplication::sendEvent(widget, &change);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_pki = std::make_unique<PkiFixture>();
        m_trust = std::make_unique<crypto::TrustStore>(crypto::TrustStore::open(m_pki->path()));
        m_demo = std::make_unique<TempHome>();
        QVERIFY(m_demo->isValid());
        TResourceStr::instance().setFolder(demo());
        TResourceStr::instance().SetLanguage(1251);
    }
    void cleanupTestCase()
    {
        m_demo.reset();
        m_trust.reset();
        m_pki.reset();
    }
    void init()
    {
        m_home = std::make_unique<TempHome>(true);
        QVERIFY(m_home->isValid());
        QCOMPARE(StartLogging(m_home->path()), QString());
        m_fixture = std::make_unique<ConfirmFixture>(m_home->path(), m_pki->path());
        m_signFailure.clear();
        m_crypto = std::make_unique<StoreConfirmCrypto>(*m_trust, [this](const QString &file) {
            if (!m_signFailure.isEmpty())
                return m_signFailure;
            saveFileAtomically(file, m_fixture->sign(readFile(file), kTaxpayer));
            return QString();
        });
        m_errors.clear();
        m_informs.clear();
        m_previews.clear();
        m_saveAnswer.clear();
        m_onDialog = nullptr;
    }
    void cleanup()
    {
        TResourceStr::instance().SetLanguage(1251);
        StopLogging();
        m_crypto.reset();
        m_fixture.reset();
        m_home.reset();
    }

    void dateTimeText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("stamp of 14") << "20240131235959" << "31.01.2024 23:59:59";
        QTest::newRow("stamp of 12") << "202401312359" << "31.01.2024 23:59:00";
        QTest::newRow("stamp of 10") << "2024013123" << "";
        QTest::newRow("date-time text") << "14.12.2026 10:05:00" << "14.12.2026 10:05:00";
        QTest::newRow("date text") << "15.12.2026" << "15.12.2026";
        QTest::newRow("not a date") << "n-a" << "";
    }
    void dateTimeText()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(confirmtexts::dateTimeText(value), shown);
    }

    // The full confirmation with its extra data, and a language change.
    void windowShowsConfirmation()
    {
        m_fixture->answerAll();
        const auto document = loaded();
        TfmConfirmNP window(*document, demo(), prompts());
        window.show();
        QCOMPARE(window.titleLabels().at(0)->text(), GetString(123));
        QCOMPARE(window.field(370)->text(), QStringLiteral("301920210019"));
        QCOMPARE(window.field(133)->text(), GetString(1102));
        QCOMPARE(window.field(127)->text(), PeriodText(QStringLiteral("K1 2026")));
        QCOMPARE(window.field(101347)->text(), QStringLiteral("KZT"));
        QCOMPARE(window.field(131)->text(), QStringLiteral("6001-2026-000417"));
        for (int id : { -1, -2, -3, -4 })
            QVERIFY2(window.field(id)->isVisible(), qPrintable(QString::number(id)));
        QCOMPARE(window.field(-4)->text(), QStringLiteral("№ 17 от 01.02.2026"));
        QCOMPARE(window.table()->rowCount(), 6);
        QCOMPARE(window.table()->item(0, 3)->text(), QStringLiteral("14.12.2026 10:00:00"));
        QCOMPARE(window.table()->horizontalHeaderItem(0)->text(), GetString(135));
        QVERIFY(window.printButton()->isEnabled());
        QVERIFY(window.saveButton()->isEnabled());
        QCOMPARE(window.saveButton()->toolTip(), GetString(442));
        QVERIFY(!window.statusLabel()->isVisible());

        setLanguage(1252);
        QCOMPARE(window.titleLabels().at(0)->text(), GetString(123));
        QCOMPARE(window.table()->horizontalHeaderItem(0)->text(), GetString(135));
        QCOMPARE(window.printButton()->text(), GetString(392));
        QVERIFY(window.titleLabels().at(0)->text() != QStringLiteral("ПОДТВЕРЖДЕНИЕ"));
    }

    // A notice of form 210.00, a plain confirmation and one without a background.
    void windowVariants()
    {
        m_fixture->answerAll(false, false, QStringLiteral(" kort_version=\"3\""));
        TDocument &entry = m_fixture->entry();
        entry.code = QStringLiteral("d210.00");
        entry.period = QStringLiteral("M03 2026");
        entry.currcode = QStringLiteral("USD");
        entry.status = QStringLiteral("1");
        const auto document = loaded();
        TfmConfirmNP window(*document, m_home->path(), prompts());
        window.show();
        QCOMPARE(window.titleLabels().at(0)->text(), GetString(8000027));
        QCOMPARE(window.titleLabels().at(1)->text(), GetString(8000028));
        QCOMPARE(window.field(127)->text(), QStringLiteral("03 месяц(-a,-ев) 2026 года"));
        QCOMPARE(window.field(101347)->text(), QStringLiteral("USD"));
        for (int id : { -1, -2, -3, -4 })
            QVERIFY(!window.field(id)->isVisible());
        QVERIFY(window.statusLabel()->isVisible());
        QCOMPARE(window.statusLabel()->text(), GetString(1791) + QLatin1Char('\n') + GetString(1792));
        // No Client2.bin in this home.
        QVERIFY(!window.printButton()->isEnabled());
        QCOMPARE(window.printButton()->toolTip(), confirmationPrintUnavailableText(m_home->path()));
        QVERIFY(window.printButton()->toolTip().contains(QDir::toNativeSeparators(m_home->path())));
    }

    // Save writes the signed export; a failed signing says so and leaves nothing; a
    // confirmation from a request answer cannot be saved and says why.
    void windowSaves()
    {
        m_fixture->answerAll();
        const auto document = loaded();
        TfmConfirmNP window(*document, demo(), prompts());
        m_saveAnswer = m_home->filePath(QStringLiteral("export"));
        window.Save();
        QCOMPARE(m_errors, QStringList());
        QVERIFY(QFile::exists(m_saveAnswer + QStringLiteral(".xml")));

        m_signFailure = GetString(452) + QStringLiteral(" нет ключа");
        m_saveAnswer = m_home->filePath(QStringLiteral("second.ovz"));
        window.Save();
        QCOMPARE(m_errors, QStringList { m_signFailure });
        QVERIFY(!QFile::exists(m_saveAnswer));

        XMLDocument list;
        list.LoadFromBuffer(QStringLiteral("<list><answer><client_guid>%1</client_guid><id_ds>VKRT_3</id_ds></answer></list>")
                                .arg(QStringLiteral("{00000000-0000-0000-0000-00000000AAAA}"))
                                .toUtf8());
        TConfirmDocument answered(&m_fixture->registry(), *m_crypto, temp());
        QVERIFY(answered.LoadFromRequestAnswer(QStringLiteral("{00000000-0000-0000-0000-00000000AAAA}"), *list.Root(), {}));
        TfmConfirmNP second(answered, demo(), prompts());
        QVERIFY(!second.saveButton()->isEnabled());
        QVERIFY(second.saveButton()->toolTip().contains(QStringLiteral("сохранить его с подписью нельзя")));
    }

    // The printed confirmation: the named objects where the template puts them.
    void confirmationPdf()
    {
        m_fixture->answerAll();
        const auto document = loaded();
        TfmConfirmNP window(*document, demo(), prompts());
        window.Print();
        QCOMPARE(m_errors, QStringList());
        QCOMPARE(m_previews.size(), 1);
        const Report &report = m_previews.first();
        QCOMPARE(report.rows().size(), 6);
        QCOMPARE(report.rows().at(3).at(0), QStringLiteral("4"));
        QVERIFY(!report.background().isNull());
        const QString pdf = m_home->filePath(QStringLiteral("confirmation.pdf"));
        report.writePdf(pdf);
        QString error;
        const QList<PdfWord> words = pdfWords(pdf, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QList<std::pair<QString, QString>> objects { { QStringLiteral("MemoRNN_Value"), QStringLiteral("301920210019") },
            { QStringLiteral("MemoRVKID_Value"), QStringLiteral("6001-2026-000417") },
            { QStringLiteral("edCat"), QStringLiteral("Крупный") },
            { QStringLiteral("edAddInsCount"), QStringLiteral("2") },
            { QStringLiteral("edNDContract"), QStringLiteral("№") } };
        for (const auto &[name, first] : objects) {
            const ReportTextObject *object = nullptr;
            for (const ReportTextObject &candidate : report.layout().objects)
                if (candidate.name == name)
                    object = &candidate;
            QVERIFY2(object, qPrintable(name));
            const QRectF box(object->box.topLeft() * kPointsPerMm, object->box.size() * kPointsPerMm);
            bool found = false;
            for (const PdfWord &word : words)
                found = found || (word.page == 0 && word.text == first && std::abs(word.x - box.left()) < 3 && word.y >= box.top() - 1 && word.y < box.bottom());
            QVERIFY2(found, qPrintable(name + QStringLiteral(" not at ") + QString::number(box.left()) + QLatin1Char(',')
                + QString::number(box.top())));
        }
    }

    void prescriptionPreview()
    {
        m_fixture->answerAll(false, false);
        TDocument &entry = m_fixture->entry();
        entry.state = outdocstate::Refused;
        entry.PathOfMessage.prescriptionrefuse = m_fixture->store(QStringLiteral("refuse"),
            QStringLiteral("<document type=\"rn-refuse\" version=\"3\"><link type=\"rn-doc\" id=\"%1\" date=\"14.12.2026\"/>"
                           "<error code=\"12\" np_name=\"ТОО Ромашка\" check_type=\"2\" check_duration=\"2025\""
                           " injunction_num=\"77\" injunction_date=\"10.12.2026\" control_kno=\"6002\"/></document>")
                .arg(kDocId)
                .toUtf8());
        TConfirmDocument document(&m_fixture->registry(), *m_crypto, temp());
        QVERIFY2(document.LoadPrescription(kDocId), qPrintable(document.failure()));
        previewPrescription(nullptr, document, demo(), prompts());
        QCOMPARE(m_previews.size(), 1);
        QCOMPARE(m_previews.first().text(QStringLiteral("mNameRNN")), QStringLiteral("\"ТОО Ромашка, 301920210019\","));
        QCOMPARE(m_previews.first().text(QStringLiteral("mAuditKind")), QStringLiteral("комплексной"));
        // Without its template the report cannot be prepared.
        previewPrescription(nullptr, document, m_home->path(), prompts());
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.first().startsWith(QStringLiteral("Не удалось подготовить отчёт!")));
    }

    // The queue's actions open the windows after a receive; a confirmation that cannot be
    // built is reported by its file.
    void queueOpensWindows()
    {
        m_fixture->answerAll();
        TDispOptions options;
        options.homeFolder = m_home->path();
        options.startDaemon = false;
        options.driverFactory = [this](int, const QString &) {
            auto driver = std::make_unique<PkiDriver>();
            driver->tempFolder = temp();
            driver->store = crypto::TrustStore::open(m_pki->path());
            return driver;
        };
        TDisp disp(options);
        PluginActionQueue queue;
        ConfirmWindowContext context;
        context.registry = &m_fixture->registry();
        context.disp = &disp;
        context.homeFolder = demo();
        context.tempFolder = temp();
        context.prompts = prompts();
        registerConfirmActions(queue, context);
        QString shown;
        m_onDialog = [&](QDialog &dialog) {
            if (auto *window = qobject_cast<TfmConfirmNP *>(&dialog))
                shown = window->field(131)->text();
        };
        queue.add({ PluginAction::ShowConfirmation, kDocId });
        queue.run();
        QCOMPARE(shown, QStringLiteral("6001-2026-000417"));

        const QString path = m_fixture->entry().PathOfMessage.vkrtmessagedelivered;
        writeFile(path, tamperSigned(readFile(path), QByteArrayLiteral("notify")));
        shown.clear();
        queue.add({ PluginAction::ShowConfirmation, kDocId });
        queue.run();
        QCOMPARE(shown, QString());
        QCOMPARE(m_informs.size(), 1);
        QVERIFY2(m_informs.first().contains(QStringLiteral("уведомление о доставке")), qPrintable(m_informs.first()));
    }

    // orva-cli confirm: the PDF, nothing on a failed signature, nothing when the export cannot
    // be signed.
    void commandLine()
    {
        TempHome home;
        QVERIFY(home.isValid());
        QVERIFY(CopyFolderTree(m_pki->path(), crypto::homeCryptoFolder(home.path())));
        {
            ConfirmFixture fixture(home.path(), m_pki->path());
            fixture.answerAll();
            fixture.save();
        }
        const QString pdf = home.filePath(QStringLiteral("out/confirmation.pdf"));
        QDir().mkpath(home.filePath(QStringLiteral("out")));
        CliResult run = runOrvaCli({ QStringLiteral("--home"), home.path(), QStringLiteral("confirm"), kDocId,
            QStringLiteral("-o"), pdf });
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QString error;
        QStringList texts;
        for (const PdfWord &word : pdfWords(pdf, &error))
            texts << word.text;
        QVERIFY(texts.contains(QStringLiteral("6001-2026-000417")));
        QVERIFY(QFile::remove(pdf));

        const QString exported = home.filePath(QStringLiteral("out/confirmation.xml"));
        run = runOrvaCli({ QStringLiteral("--home"), home.path(), QStringLiteral("confirm"), kDocId, QStringLiteral("-o"), pdf,
            QStringLiteral("--export"), exported });
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(GetString(452)), qPrintable(run.err));
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(!QFile::exists(exported));

        const QString confirm = home.filePath(QStringLiteral("Repository/300.00_20/confirm"));
        writeFile(confirm, tamperSigned(readFile(confirm), QByteArrayLiteral("document")));
        run = runOrvaCli({ QStringLiteral("--home"), home.path(), QStringLiteral("confirm"), kDocId, QStringLiteral("-o"), pdf });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QDir::toNativeSeparators(confirm)), qPrintable(run.err));
        QVERIFY(!QFile::exists(pdf));
    }
};

ORVA_REGISTER_TEST(TestConfirmWindow)
#include "tst_confirmwindow.moc"
