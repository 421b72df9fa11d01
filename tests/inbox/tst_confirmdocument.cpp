#include "inbox/confirmdocument.h"

#include "delivery/authorityanswers.h"
#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/truststore.h"
#include "foundation/atomicsave.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmldocument.h"
#include "foundation/xml/xmlnode.h"
#include "repository/codetables.h"
#include "repository/store.h"

#include "confirmfixture.h"
#include "temphome.h"
#include "testfiles.h"
#include "testpkifixture.h"
#include "testregistry.h"

#include <QDir>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

const QString &kDocId = ConfirmFixture::kDocId;

QString t(int id)
{
    return GetString(id);
}

} // namespace

class TestConfirmDocument : public QObject
{
    Q_OBJECT

    std::unique_ptr<PkiFixture> m_pki;
    std::unique_ptr<crypto::TrustStore> m_trust;
    std::unique_ptr<TempHome> m_demo; // the bundled home with its repository, for form names
    std::unique_ptr<TStore> m_store;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ConfirmFixture> m_fixture;
    std::unique_ptr<StoreConfirmCrypto> m_crypto;
    QString m_signFailure; // what the signing seam answers; empty: it signs

    QString temp() const { return m_home->filePath(QStringLiteral("Temp")); }
    std::unique_ptr<TConfirmDocument> document()
    {
        return std::make_unique<TConfirmDocument>(&m_fixture->registry(), *m_crypto, temp(), m_store.get());
    }
    QStringList logLines(const QString &contains) const
    {
        QStringList lines;
        const QDir logs(m_home->filePath(QStringLiteral("Log")));
        for (const QString &file : logs.entryList({ QStringLiteral("*.log") }))
            for (const QString &line : QString::fromUtf8(readFile(logs.filePath(file))).split(QLatin1Char('\n')))
                if (line.contains(contains))
                    lines << line;
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_pki = std::make_unique<PkiFixture>();
        m_trust = std::make_unique<crypto::TrustStore>(crypto::TrustStore::open(m_pki->path()));
        m_demo = std::make_unique<TempHome>();
        QVERIFY(m_demo->isValid());
        m_store = std::make_unique<TStore>(m_demo->path());
        TResourceStr::instance().setFolder(m_demo->path());
        TResourceStr::instance().SetLanguage(1251);
    }
    void cleanupTestCase()
    {
        m_store.reset();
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
    }
    void cleanup()
    {
        StopLogging();
        m_crypto.reset();
        m_fixture.reset();
        m_home.reset();
    }

    // Every stored answer of a fully answered return, as the window shows it.
    void fullConfirmation()
    {
        m_fixture->answerAll();
        const auto confirmation = document();
        QVERIFY2(confirmation->LoadFromRegistry(kDocId), qPrintable(confirmation->failure()));
        QCOMPARE(confirmation->failure(), QString());
        QCOMPARE(confirmation->RNN, QStringLiteral("301920210019"));
        QCOMPARE(confirmation->FormCode, QStringLiteral("300.00"));
        QCOMPARE(confirmation->Version, QStringLiteral("20"));
        QCOMPARE(confirmation->FormKind, QStringLiteral("1"));
        QCOMPARE(confirmation->TaxPeriod, QStringLiteral("K1 2026"));
        QCOMPARE(confirmation->DeliveryKind, DeliveryKindText(3));
        QCOMPARE(confirmation->TaxOrgCode, QStringLiteral("6001"));
        QCOMPARE(confirmation->IncomingNumber, QStringLiteral("6001-2026-000417"));
        QCOMPARE(confirmation->ChargeStatus, QStringLiteral("G"));
        QCOMPARE(confirmation->ServerSigner, crypto::TestPki::participant(ConfirmFixture::kAuthority));
        QCOMPARE(confirmation->ProtocolVersion, QStringLiteral("3"));
        QCOMPARE(confirmation->Note, QString());
        QVERIFY(confirmation->ExtraData.Shown);
        QVERIFY(confirmation->ExtraData.HasContract);
        QCOMPARE(confirmation->ExtraData.Contract, QStringLiteral("№ 17 от 01.02.2026"));
        QCOMPARE(confirmation->ExtraData.Category, QStringLiteral("Крупный"));
        QCOMPARE(confirmation->ExtraData.ProcessingInfo, QStringLiteral("Принята"));
        QCOMPARE(confirmation->ExtraData.AttachmentCount, QStringLiteral("2"));
        const QList<TConfirmState> expected {
            { QStringLiteral("1") + t(753), t(141), ProcessingStateText(11), QStringLiteral("20261214100000") },
            { QStringLiteral("2") + t(140), t(141), ProcessingStateText(6), QStringLiteral("20261214100100") },
            { QStringLiteral("3") + t(142), t(137), ProcessingStateText(22), QStringLiteral("20261214100200") },
            { QStringLiteral("4") + t(142) + QLatin1Char(' ') + t(144), t(144), ProcessingStateText(2),
                QStringLiteral("14.12.2026 10:05:00") },
            { QStringLiteral("5") + t(143), t(144), t(119), QStringLiteral("15.12.2026") },
            { QStringLiteral("        КНО 6001 ") + t(145) + QStringLiteral(" 105101 ") + t(146) + QStringLiteral(" 25.12.2026 ")
                    + t(147) + QStringLiteral(" 7000.00 ") + t(447) + QLatin1Char('.'),
                {}, {}, {} },
        };
        QCOMPARE(confirmation->States.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(confirmation->States[i].Delivery, expected[i].Delivery);
            QCOMPARE(confirmation->States[i].NameSystem, expected[i].NameSystem);
            QCOMPARE(confirmation->States[i].Status, expected[i].Status);
            QCOMPARE(confirmation->States[i].DateAndTime, expected[i].DateAndTime);
        }
        // The verification outputs are gone.
        QCOMPARE(QDir(temp()).entryList(QDir::Files), QStringList());
    }

    // Variations of the stored answers, each seen in one cell of the table or in the note.
    void variations_data()
    {
        QTest::addColumn<bool>("forwarded");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("result1");
        QTest::addColumn<int>("row"); // -1: the protocol version and the note
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        const QString plain = QStringLiteral(" kort_version=\"3\"");
        QTest::newRow("no forwarding: confirmation is row 3")
            << false << plain << QString() << QString() << 2 << "Delivery" << QStringLiteral("3") + t(142);
        QTest::newRow("no forwarding: system 137") << false << plain << QString() << QString() << 2 << "NameSystem" << t(137);
        QTest::newRow("forwarding: confirmation is row 4")
            << true << plain << QString() << QString() << 3 << "Delivery" << QStringLiteral("4") + t(142);
        QTest::newRow("forwarding: system 144") << true << plain << QString() << QString() << 3 << "NameSystem" << t(144);
        QTest::newRow("no kort_version counts as 2")
            << false << QString() << QString() << QString() << -1 << "protocol" << QStringLiteral("2");
        QTest::newRow("first charge file g") << false << plain << "g" << QString() << 3 << "Status"
                                             << t(119) + QStringLiteral(" ЧАСТИЧНО");
        QTest::newRow("first charge file c") << false << plain << "c" << QString() << 3 << "Status"
                                             << t(118) + QStringLiteral(" ЧАСТИЧНО");
        QTest::newRow("first charge file unknown") << false << plain << "X" << QString() << 3 << "Status" << t(121);
        QTest::newRow("second charge file g") << false << plain << "G" << "g" << 3 << "Status"
                                              << t(119) + QStringLiteral(" частично");
        QTest::newRow("second charge file c is unknown") << false << plain << "G" << "c" << 3 << "Status" << t(121);
        QTest::newRow("second charge file date") << false << plain << "G" << "E" << 3 << "DateAndTime"
                                                 << QStringLiteral("16.12.2026");
    }
    void variations()
    {
        QFETCH(bool, forwarded);
        QFETCH(QString, link);
        QFETCH(QString, result);
        QFETCH(QString, result1);
        QFETCH(int, row);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        m_fixture->answerAll(forwarded, false, link);
        TDocument &doc = m_fixture->entry();
        if (!result.isEmpty()) {
            doc.PathOfMessage.chresult = m_fixture->store(QStringLiteral("chresult"), ConfirmFixture::charge(result));
            doc.chresultVer = QStringLiteral("3");
        }
        if (!result1.isEmpty()) {
            doc.PathOfMessage.chresult1 = m_fixture->store(QStringLiteral("chresult1"),
                ConfirmFixture::charge(result1, QStringLiteral("3"), QStringLiteral("16.12.2026")));
            doc.chresult1Ver = QStringLiteral("3");
        }
        const auto confirmation = document();
        QVERIFY2(confirmation->LoadFromRegistry(kDocId), qPrintable(confirmation->failure()));
        if (row < 0) {
            QCOMPARE(confirmation->ProtocolVersion, expected);
            QVERIFY(confirmation->Note.endsWith(QStringLiteral("является дата доставки налоговой отчетности (ст. 69 п. 9).")));
            return;
        }
        QVERIFY(row < confirmation->States.size());
        const TConfirmState &state = confirmation->States[row];
        const QString actual = field == QLatin1String("Delivery") ? state.Delivery
            : field == QLatin1String("NameSystem")                ? state.NameSystem
            : field == QLatin1String("Status")                    ? state.Status
                                                                  : state.DateAndTime;
        QCOMPARE(actual, expected);
    }

    // Amount lines head the table; a confirmation with extra data gives them no status or date,
    // and the charge details of a version 2 delivery with a version 3 result note accruals.
    void amountLinesAndAccruals()
    {
        m_fixture->answerAll(false, false, QStringLiteral(" kort_version=\"3\" categ_payer=\"A\""));
        TDocument &doc = m_fixture->entry();
        TReestrAmount line;
        line.SetKBK(QStringLiteral("104101"));
        line.setAmount(QStringLiteral("1500"));
        line.payDate = QStringLiteral("25.04.2026");
        line.KNO = QStringLiteral("6002");
        line.amountKind = 2;
        doc.reestr = { line };
        doc.PathOfMessage.chresult = m_fixture->store(QStringLiteral("chresult"), ConfirmFixture::charge(QStringLiteral("G")));
        doc.chresultVer = QStringLiteral("3");
        doc.chdeliveredVer = QStringLiteral("2");
        const auto confirmation = document();
        QVERIFY2(confirmation->LoadFromRegistry(kDocId), qPrintable(confirmation->failure()));
        QCOMPARE(confirmation->States.size(), 7);
        QCOMPARE(confirmation->States[0].Delivery, t(754));
        QCOMPARE(confirmation->States[1].Delivery,
            QStringLiteral("        КНО 6002 ") + t(145) + QStringLiteral(" 104101 ") + t(146) + QStringLiteral(" 25.04.2026 ")
                + t(147) + QStringLiteral(" 1500 ") + t(447) + QStringLiteral(" к уменьшению."));
        for (int i : { 0, 1 }) {
            QCOMPARE(confirmation->States[i].Status, QString());
            QCOMPARE(confirmation->States[i].DateAndTime, QString());
        }
        QVERIFY(confirmation->States[6].Delivery.endsWith(t(447) + QStringLiteral(" к начислению.")));
        QVERIFY(!confirmation->ExtraData.HasContract);
    }

    // A load that cannot be built says which file or which signature failed.
    void failures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("remove"); // else tampered
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("logged");

        QTest::newRow("sent missing") << "sent" << true << "уведомление об отправке" << "кодом возврата \"sent\"";
        QTest::newRow("delivered missing") << "delivered" << true << "уведомление о доставке"
                                           << "кодом возврата \"delivered\"";
        QTest::newRow("confirmation missing") << "confirm" << true << "подтверждение налогового органа"
                                              << "кодом возврата \"rn-confirm\"";
        QTest::newRow("sent tampered") << "sent" << false << "уведомление об отправке" << QString();
        QTest::newRow("forwarding tampered") << "ovd" << false << "уведомление о передаче" << QString();
        QTest::newRow("confirmation tampered") << "confirm" << false << "подтверждение налогового органа" << QString();
        QTest::newRow("charge tampered") << "chresult" << false << "результат начисления" << "[Verify] 475";
    }
    void failures()
    {
        QFETCH(QString, file);
        QFETCH(bool, remove);
        QFETCH(QString, named);
        QFETCH(QString, logged);
        m_fixture->answerAll();
        const QString path = QDir(m_fixture->documentFolder()).filePath(file);
        if (remove) {
            QVERIFY(QFile::remove(path));
        } else {
            const QByteArray stored = readFile(path);
            writeFile(path, tamperSigned(stored, QByteArrayLiteral("document")));
            QVERIFY(readFile(path) != stored);
        }
        const auto confirmation = document();
        QVERIFY(!confirmation->LoadFromRegistry(kDocId));
        QVERIFY2(confirmation->failure().contains(named), qPrintable(confirmation->failure()));
        if (!remove)
            QVERIFY2(confirmation->failure().contains(QDir::toNativeSeparators(path)), qPrintable(confirmation->failure()));
        if (!logged.isEmpty())
            QCOMPARE(logLines(logged).size(), 1);
        QCOMPARE(QDir(temp()).entryList(QDir::Files), QStringList());
    }

    // A stored file of another type than its place says is refused.
    void wrongTypeFails()
    {
        m_fixture->answerAll(false, false);
        m_fixture->entry().PathOfMessage.psrnconfirm
            = m_fixture->store(QStringLiteral("confirm"), ConfirmFixture::forwarding());
        const auto confirmation = document();
        QVERIFY(!confirmation->LoadFromRegistry(kDocId));
        QVERIFY(confirmation->failure().contains(QStringLiteral("rn-ovd-send")));
        QVERIFY(!document()->LoadFromRegistry(QStringLiteral("{00000000-0000-0000-0000-000000000000}")));
    }

    void formKindText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("textId"); // 0: shown as it stands
        QTest::newRow("1") << "1" << 1102;
        QTest::newRow("8") << "8" << 713;
        QTest::newRow("9") << "9" << 714;
        QTest::newRow("12") << "12" << 715;
        QTest::newRow("13") << "13" << 715;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("14") << "14" << 0;
        QTest::newRow("abc") << "abc" << 0;
    }
    void formKindText()
    {
        QFETCH(QString, kind);
        QFETCH(int, textId);
        QCOMPARE(FormKindText(kind), textId ? t(textId) : kind);
    }

    void requestAnswer_data()
    {
        QTest::addColumn<QString>("ds");
        QTest::addColumn<bool>("tarn");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("VKRT_3 with charges")
            << "VKRT_3" << true << QStringList { "1. " + t(1843), "2. " + t(1844), "3. " + t(1845), "4. " + t(1846) };
        QTest::newRow("VKRT_3") << "VKRT_3" << false << QStringList { "1. " + t(1843), "2. " + t(1844), "3. " + t(1845) };
        QTest::newRow("VKRT_2 with charges")
            << "VKRT_2" << true << QStringList { "1. " + t(1844), "2. " + t(1845), "3. " + t(1846) };
        QTest::newRow("VKRT_2") << "VKRT_2" << false << QStringList { "1. " + t(1844), "2. " + t(1845) };
    }
    void requestAnswer()
    {
        QFETCH(QString, ds);
        QFETCH(bool, tarn);
        QFETCH(QStringList, steps);
        const QString other = QStringLiteral("<answer><client_guid>{00000000-0000-0000-0000-000000000009}</client_guid></answer>");
        const QString mine = QStringLiteral(
            "<answer><client_guid>%1</client_guid><rnn>301920210019</rnn><doccode>d200.00.12</doccode><doctype>13</doctype>"
            "<taxperiod>Y2025</taxperiod><deliverytype>3</deliverytype><kno>6001</kno><rvkid>RV-9</rvkid><id_ds>%2</id_ds>"
            "<receivedate>14.12.2026 10:05:00</receivedate><vkrtdatetime>20261214100100</vkrtdatetime>%3</answer>")
                                 .arg(kDocId, ds,
                                     tarn ? QStringLiteral("<tarn-data status=\"G1\" datetime=\"15.12.2026\">"
                                                           "<item kbk=\"105101\" date=\"25.12.2026\" sum=\"10\"/></tarn-data>")
                                          : QString());
        XMLDocument list;
        list.LoadFromBuffer(("<list>" + other + mine + "</list>").toUtf8());
        const auto confirmation = document();
        QVERIFY(confirmation->LoadFromRequestAnswer(kDocId, *list.Root(), QStringLiteral("C=KZ;O=FISKO3;CN=REPORT")));
        QStringList main;
        for (const TConfirmState &state : confirmation->States)
            if (!state.Delivery.startsWith(QLatin1Char(' ')))
                main << state.Delivery;
        QCOMPARE(main, steps);
        // The version has two digits: the code is split at its last ".".
        QCOMPARE(confirmation->Version, QStringLiteral("12"));
        QCOMPARE(confirmation->FormCode, QStringLiteral("200.00"));
        QVERIFY(!confirmation->FormName.isEmpty());
        QCOMPARE(confirmation->FormName, m_store->GetDocName(QStringLiteral("d200.00"), QStringLiteral("12")));
        QCOMPARE(confirmation->IncomingNumber, QStringLiteral("RV-9"));
        QCOMPARE(confirmation->ServerSigner, QStringLiteral("C=KZ;O=FISKO3;CN=REPORT"));
        QCOMPARE(FormKindText(confirmation->FormKind), t(715));
        if (tarn) {
            QCOMPARE(confirmation->States[steps.size() - 1].Status, PostingStateText(QStringLiteral("G")));
            QCOMPARE(confirmation->States.size(), steps.size() + 1);
        }
        QCOMPARE(confirmation->Note.contains(QStringLiteral("(ст.69 п.9).")), ds == QLatin1String("VKRT_2"));
        // Without a registry entry there is nothing to export, and the user is told why.
        QVERIFY(!confirmation->canSave());
        QVERIFY_THROWS_EXCEPTION(ConfirmSaveError, confirmation->SaveSigned(m_home->filePath(QStringLiteral("out.xml"))));
        QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("out.xml"))));
        QVERIFY(!confirmation->LoadFromRequestAnswer(QStringLiteral("{00000000-0000-0000-0000-000000000001}"),
            *list.Root(), QString()));
    }

    void prescription_data()
    {
        QTest::addColumn<QString>("errorAttributes");
        QTest::addColumn<QString>("auditKind");
        QTest::addColumn<QString>("auditPeriod");
        QTest::newRow("thematic, duration") << " check_type=\"1\" check_duration=\"2024-2025\"" << "тематической"
                                            << "2024-2025";
        QTest::newRow("VAT, from and to") << " check_type=\"4\" check_duration_from=\"01.01.2024\" check_duration_to=\"31.12.2025\""
                                          << "тематической по НДС" << "с 01.01.2024 по 31.12.2025";
        QTest::newRow("not a number") << " check_type=\"плановой\" check_duration=\"2025\"" << "плановой" << "2025";
        QTest::newRow("unknown number") << " check_type=\"9\" check_duration=\"2025\"" << "" << "2025";
    }
    void prescription()
    {
        QFETCH(QString, errorAttributes);
        QFETCH(QString, auditKind);
        QFETCH(QString, auditPeriod);
        m_fixture->answerAll(false, false);
        TDocument &doc = m_fixture->entry();
        doc.state = outdocstate::Refused;
        doc.PathOfMessage.psrnconfirm.clear();
        doc.PathOfMessage.prescriptionrefuse = m_fixture->store(QStringLiteral("refuse"),
            QStringLiteral("<document type=\"rn-refuse\" version=\"3\"><link type=\"rn-doc\" id=\"%1\" date=\"14.12.2026\""
                           " kort_version=\"3\"/><error code=\"12\" np_name=\"ТОО Ромашка\" injunction_num=\"77\""
                           " injunction_date=\"10.12.2026\" control_kno=\"6002\"%2/></document>")
                .arg(kDocId, errorAttributes)
                .toUtf8());
        const auto confirmation = document();
        QVERIFY2(confirmation->LoadPrescription(kDocId), qPrintable(confirmation->failure()));
        QCOMPARE(confirmation->States.size(), 3);
        QCOMPARE(confirmation->States[2].Status, ProcessingStateText(outdocstate::Refused));
        QCOMPARE(confirmation->States[2].DateAndTime, QStringLiteral("14.12.2026"));
        const TInfoPrint &print = confirmation->InfoPrint;
        QCOMPARE(print.NameTaxpayer, QStringLiteral("ТОО Ромашка"));
        QCOMPARE(print.RNN, QStringLiteral("301920210019"));
        QCOMPARE(print.FormCode, QStringLiteral("300.00"));
        QCOMPARE(print.AuditKind, auditKind);
        QCOMPARE(print.AuditPeriod, auditPeriod);
        QCOMPARE(print.InjunctionNumber, QStringLiteral("77"));
        QCOMPARE(print.InjunctionDate, QStringLiteral("10.12.2026"));
        QCOMPARE(print.ControlTaxOrg, QStringLiteral("6002"));
    }

    // The export verifies and holds every stored file byte for byte.
    void exportVerifies()
    {
        m_fixture->answerAll();
        m_fixture->save();
        const auto confirmation = document();
        QVERIFY(confirmation->LoadFromRegistry(kDocId));
        QVERIFY(confirmation->canSave());
        const QString target = m_home->filePath(QStringLiteral("out/confirmation.ovz"));
        QDir().mkpath(m_home->filePath(QStringLiteral("out")));
        confirmation->SaveSigned(target);
        const crypto::VerifyOutcome outcome = crypto::verifySigned(*m_trust, readFile(target));
        QVERIFY(outcome.report.isValid());
        XMLDocument exported;
        exported.LoadFromBuffer(outcome.content);
        const XMLNode *head = exported.Root()->ChildByName(QStringLiteral("headinfo"));
        QVERIFY(head);
        QCOMPARE(head->GetAttribute(QStringLiteral("id")), kDocId);
        QCOMPARE(head->ChildByName(QStringLiteral("code"))->GetValue(), QStringLiteral("300.00.20"));
        QStringList order;
        for (const XMLNode *node : head->Children())
            order << node->GetName();
        QCOMPARE(order,
            QStringList({ "rnn", "currcode", "nccode", "period", "vidfno", "code", "rvkid", "name", "vkrtconfirm",
                "appserverconfirm", "tarnconfirm" }));
        const TPathOfMessage &paths = m_fixture->entry().PathOfMessage;
        const QList<std::tuple<const char *, const char *, QString>> files {
            { "vkrtconfirm", "sent", paths.vkrtmessagesent },
            { "vkrtconfirm", "delivered", paths.vkrtmessagedelivered },
            { "appserverconfirm", "delivered", paths.psrnconfirm },
            { "tarnconfirm", "chresult", paths.chresult },
        };
        for (const auto &[group, name, path] : files) {
            const XMLNode *node = head->ChildByName(QString::fromLatin1(group))->ChildByName(QString::fromLatin1(name));
            QVERIFY2(node, name);
            QCOMPARE(QByteArray::fromBase64(node->GetValue().toLatin1()), readFile(path));
        }
        QVERIFY(!head->ChildByName(QStringLiteral("appserverconfirm"))->ChildByName(QStringLiteral("psrnrefuse")));
        QCOMPARE(QDir(temp()).entryList(QDir::Files), QStringList());
    }

    // Nothing that looks saved is left when the export cannot be made or signed.
    void exportFailures_data()
    {
        QTest::addColumn<bool>("withConfirmation");
        QTest::addColumn<QString>("signFailure");
        QTest::addColumn<QString>("message");
        QTest::newRow("confirmation deleted") << false << QString() << TConfirmDocument::missingConfirmationText();
        QTest::newRow("signing fails") << true << t(452) + QStringLiteral(" ключ недоступен") << t(452);
    }
    void exportFailures()
    {
        QFETCH(bool, withConfirmation);
        QFETCH(QString, signFailure);
        QFETCH(QString, message);
        m_fixture->answerAll();
        const auto confirmation = document();
        QVERIFY(confirmation->LoadFromRegistry(kDocId));
        if (!withConfirmation)
            QVERIFY(QFile::remove(m_fixture->entry().PathOfMessage.psrnconfirm));
        m_signFailure = signFailure;
        const QString target = m_home->filePath(QStringLiteral("confirmation.xml"));
        try {
            confirmation->SaveSigned(target);
            QFAIL("saved");
        } catch (const ConfirmSaveError &error) {
            QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
        }
        QVERIFY(!QFile::exists(target));
        QCOMPARE(QDir(temp()).entryList(QDir::Files), QStringList());
    }
};

ORVA_REGISTER_TEST(TestConfirmDocument)
#include "tst_confirmdocument.moc"
