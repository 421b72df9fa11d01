/*
 * Gathers the fields of a refusal print from the outgoing registry and the signed refusal file,
 * then writes them into the refusal template. Load copies the registry entry, verifies the
 * refusal's signatures into a temporary file, and reads that XML to check it is an rn-refuse
 * linked to a known document. report does not check m_ready and writes whatever the fields hold,
 * so Load should have returned true first. Each failure in Load is logged as an error through fail
 * and returns false.
 */
#include "ui/confirm/refuseprint.h"

#include "delivery/dsmessage.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/xml/xmldocument.h"
#include "foundation/xml/xmlnode.h"
#include "inbox/confirmdocument.h"
#include "inbox/outdocmanager.h"
#include "report/reporttemplate.h"
#include "repository/codetables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace orva {

namespace {

void log(const QString &text, int level = LogInfo)
{
    AddLogMessage(text, {}, level);
}

// Accepts either a "message" root wrapping a "document" child or a bare "document" root; any other
// root gives nullptr.
const XMLNode *documentOf(const XMLDocument &xml)
{
    const XMLNode *root = xml.Root();
    if (root && root->GetName() == QLatin1String("message"))
        return root->ChildByName(QStringLiteral("document"));
    return root && root->GetName() == QLatin1String("document") ? root : nullptr;
}

QString attributeOf(const XMLNode *node, const char *name)
{
    // A missing node gives an empty text, so an absent link or error element reads as empty
    // attributes.
    return node ? node->GetAttribute(QString::fromLatin1(name)) : QString();
}

} // namespace

TRefusePrintData::TRefusePrintData(TOutDocManager &registry, ConfirmCrypto &crypto, QString tempFolder)
    : m_registry(registry)
    , m_crypto(crypto)
    , m_tempFolder(std::move(tempFolder))
{
    log(QStringLiteral("Создание формы для печатия извещения об отказе."));
}

bool TRefusePrintData::fail(const QString &logLine)
{
    log(logLine, LogError);
    // This also clears m_ready, so a failure after an earlier successful load invalidates it.
    m_ready = false;
    return false;
}

bool TRefusePrintData::Load(const QString &docId, const QString &organisationName)
{
    log(QStringLiteral("Инициализация данных для печати."));
    m_ready = false;
    const TDocument *entry = m_registry.FindById(docId);
    if (!entry)
        return fail(QStringLiteral("Ошибка: не найдена запись в файле исходящих сообщений на DocumentID: ") + docId);
    // These fields are set before the refusal checks, so after a failed load they may still hold
    // partial data.
    RNN = entry->RNN;
    NC = entry->NCode;
    Code = entry->code;
    Period = PeriodText(entry->period);
    Name = organisationName;
    const QString refusal = entry->PathOfMessage.psrnrefuse;
    if (refusal.isEmpty() || !QFileInfo(refusal).isFile())
        return fail(QStringLiteral("Ошибка: нет файла отказа документа ") + docId);

    // The verified copy gets a fresh GUID name in the temp folder. The scope guard deletes it on
    // every return path, success included.
    QDir().mkpath(m_tempFolder);
    const QString verified = QDir(m_tempFolder).filePath(newGuidText());
    const auto removeVerified = qScopeGuard([&verified] { QFile::remove(verified); });
    const std::unique_ptr<TVerifyCryptoResultList> results = m_crypto.verify(refusal, verified);
    const TVerifyCryptoResult *first = results ? results->Items(0) : nullptr;
    if (!first)
        return fail(QStringLiteral("Ошибка: подпись отказа не проверена: ") + refusal);
    // Every signature result must pass, and a failed one is tolerated only with code
    // kToleratedVerifyCode. The signer is always taken from the first result.
    for (int i = 0; i < results->Count(); ++i) {
        const TVerifyCryptoResult *result = results->Items(i);
        if (result->Failed && result->Code != kToleratedVerifyCode)
            return fail(QStringLiteral("Ошибка проверки подписи отказа (%1): %2").arg(result->Code).arg(result->ErrorText));
    }
    Sign = first->Signer;

    XMLDocument xml;
    try {
        xml.LoadFromFile(verified);
    } catch (const OrvaError &error) {
        return fail(QStringLiteral("Ошибка: SMessage = nil. ") + error.message());
    }
    const XMLNode *document = documentOf(xml);
    if (!document)
        return fail(QStringLiteral("Ошибка: SMessage = nil."));
    if (attributeOf(document, "type") != QLatin1String("rn-refuse"))
        return fail(QStringLiteral("Ошибка: ожидался тип сообщения rn-refuse."));
    const XMLNode *link = document->ChildByName(QStringLiteral("link"));
    const XMLNode *error = document->ChildByName(QStringLiteral("error"));
    const QString linkId = attributeOf(link, "id");
    // The linked id must itself be in the registry; the message adds the version and link type to
    // help trace the failure.
    if (linkId.isEmpty() || !m_registry.FindById(linkId))
        return fail(QStringLiteral("Ошибка: не найдена запись в файле исходящих сообщений на DocumentID: ") + linkId
            + QStringLiteral(" (версия %1, тип %2)").arg(attributeOf(document, "version"), attributeOf(link, "type")));
    // With no error element the text is empty, but the load still succeeds.
    Text = attributeOf(error, "text");
    m_ready = true;
    return true;
}

Report TRefusePrintData::report(const QString &homeFolder) const
{
    Report report(ReportTemplate::load(QDir(homeFolder).filePath(QStringLiteral("Reports/refusal.xml"))));
    // These are pointers to the members, so the const report reads them without copying. Each
    // object must exist in refusal.xml, or a ReportError with a generic message is thrown.
    const QList<std::pair<const char *, const QString *>> objects { { "RNN", &RNN }, { "Name", &Name },
        { "NC", &NC }, { "Code", &Code }, { "Period", &Period }, { "Text", &Text }, { "Sign", &Sign } };
    for (const auto &[name, value] : objects)
        if (!report.setText(QString::fromLatin1(name), *value))
            throw ReportError(QStringLiteral("Ошибка формирования отчета. Возможно причина в некорректных данных."));
    return report;
}

} // namespace orva
