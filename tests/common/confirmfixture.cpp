#include "confirmfixture.h"

#include "delivery/crypto/cmssigner.h"
#include "delivery/crypto/testpki.h"
#include "testfiles.h"

#include <QDir>

namespace orva::test {

const QString ConfirmFixture::kDocId = QStringLiteral("{D0000000-0000-0000-0000-0000000000C1}");
const QString ConfirmFixture::kAuthority = QStringLiteral("REPORT");
const QString ConfirmFixture::kNode = QStringLiteral("DELIVERY");

ConfirmFixture::ConfirmFixture(const QString &home, const QString &pkiFolder)
    : m_home(home)
    , m_pki(pkiFolder)
{
    QDir().mkpath(home + QStringLiteral("/Repository"));
    m_registry = std::make_unique<TOutDocManager>(home + QStringLiteral("/Repository/OutDocs.xml"), home);
    m_registry->Refresh();
}

ConfirmFixture::~ConfirmFixture() = default;

TDocument &ConfirmFixture::entry()
{
    if (TDocument *found = m_registry->FindById(kDocId))
        return *found;
    auto entry = std::make_unique<TDocument>();
    entry->id = kDocId;
    entry->VKRTID = QStringLiteral("{5E000000-0000-0000-0000-0000000000C1}");
    entry->RNN = QStringLiteral("301920210019");
    entry->code = QStringLiteral("d300.00");
    entry->ver = QStringLiteral("20");
    entry->vidFNO = QStringLiteral("1");
    entry->name = QStringLiteral("Декларация по налогу на добавленную стоимость");
    entry->period = QStringLiteral("K1 2026");
    entry->NCode = QStringLiteral("6001");
    entry->state = outdocstate::Confirmed;
    entry->date = QStringLiteral("14.12.2026");
    return *m_registry->Add(std::move(entry));
}

QString ConfirmFixture::documentFolder() const
{
    return m_home + QStringLiteral("/Repository/300.00_20");
}

QByteArray ConfirmFixture::sign(const QByteArray &content, const QString &commonName) const
{
    auto it = m_signers.find(commonName);
    if (it == m_signers.end())
        it = m_signers
                 .emplace(commonName, std::make_unique<crypto::CmsSigner>(crypto::TestPki::signer(m_pki, commonName)))
                 .first;
    return it->second->sign(content);
}

QString ConfirmFixture::store(const QString &name, const QByteArray &content, const QString &commonName)
{
    const QString path = QDir(documentFolder()).filePath(name);
    writeFile(path, sign(content, commonName));
    return path;
}

QByteArray ConfirmFixture::note(const QString &result, const QString &dateTime)
{
    return QStringLiteral("<notify datetime=\"%1\"><refer_uuid>{5E000000-0000-0000-0000-0000000000C1}</refer_uuid>"
                          "<result>%2</result><error code=\"0\"/></notify>")
        .arg(dateTime, result)
        .toUtf8();
}

QByteArray ConfirmFixture::forwarding(const QString &dateTime)
{
    return QStringLiteral("<message datetime=\"%1\"><document type=\"rn-ovd-send\" version=\"1\">"
                          "<link type=\"rn-doc\" id=\"%2\" date=\"14.12.2026 10:02:00\"/></document></message>")
        .arg(dateTime, kDocId)
        .toUtf8();
}

QByteArray ConfirmFixture::confirmation(const QString &link, const QString &version)
{
    return QStringLiteral("<document type=\"rn-confirm\" version=\"%1\" rvkid=\"6001-2026-000417\">"
                          "<link type=\"rn-doc\" id=\"%2\" date=\"14.12.2026 10:05:00\"%3/></document>")
        .arg(version, kDocId, link)
        .toUtf8();
}

QByteArray ConfirmFixture::charge(const QString &result, const QString &version, const QString &makedate)
{
    return QStringLiteral("<document version=\"%1\" id=\"%2\" makedate=\"%3\"><charge_doc referens=\"ORD-1\""
                          " rvkid=\"6001-2026-000417\" result=\"%4\"><kno>6001</kno><chargedetails>"
                          "<detail kbk=\"105101\" taxdate=\"25.12.2026\" summ=\"7000.00\" ctype=\"4\"/>"
                          "</chargedetails></charge_doc></document>")
        .arg(version, kDocId, makedate, result)
        .toUtf8();
}

void ConfirmFixture::answerAll(bool forwarded, bool charged, const QString &link)
{
    TDocument &doc = entry();
    TPathOfMessage &paths = doc.PathOfMessage;
    paths.vkrtmessagesent = store(QStringLiteral("sent"), note(QStringLiteral("1"), QStringLiteral("20261214100000")), kNode);
    paths.vkrtmessagedelivered
        = store(QStringLiteral("delivered"), note(QStringLiteral("2"), QStringLiteral("20261214100100")), kNode);
    if (forwarded)
        paths.ovdsent = store(QStringLiteral("ovd"), forwarding());
    paths.psrnconfirm = store(QStringLiteral("confirm"), confirmation(link));
    doc.rvkid = QStringLiteral("6001-2026-000417");
    if (charged) {
        paths.chresult = store(QStringLiteral("chresult"), charge(QStringLiteral("G")));
        doc.chresultVer = QStringLiteral("3");
        doc.status = QStringLiteral("G");
    }
}

void ConfirmFixture::save()
{
    if (!m_registry->SaveToFile())
        qFatal("%s", qPrintable(m_registry->lastError()));
}

} // namespace orva::test
