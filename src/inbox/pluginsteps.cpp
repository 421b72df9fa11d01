#include "inbox/pluginsteps.h"

#include "delivery/crypto/testpki.h"
#include "delivery/disp.h"
#include "foundation/atomicsave.h"
#include "foundation/commonname.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/outdocmanager.h"
#include "inbox/pluginactions.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace orva {

QStringList defaultAuthorityNames(const QString &serverName)
{
    QStringList names;
    if (!serverName.trimmed().isEmpty())
        names << serverName.trimmed();
    for (const QString &name : crypto::TestPki::kAuthorityCommonNames)
        names << crypto::TestPki::participant(name);
    return names;
}

QString substringFrom1(const QString &text, qsizetype position, qsizetype count)
{
    if (count <= 0)
        return {};
    qsizetype from = position - 1;
    qsizetype end = from + count;
    from = std::clamp<qsizetype>(from, 0, text.size());
    end = std::clamp<qsizetype>(end, from, text.size());
    return text.mid(from, end - from);
}

PluginSteps::PluginSteps(PluginServices &services, const TDSMessage &message, QString prefix, QString logFile)
    : m_services(services)
    , m_message(message)
    , m_prefix(std::move(prefix))
    , m_logFile(std::move(logFile))
{
}

PluginSteps::~PluginSteps()
{
    // What a failed plugin changed goes back; the message is kept by the dispatcher.
    if (!m_saved) {
        for (auto &[entry, before] : m_edits)
            *entry = std::move(*before);
        for (const QString &file : std::as_const(m_newFiles))
            QFile::remove(file);
    }
    if (!m_verified.isEmpty() && m_verified != m_raw)
        QFile::remove(m_verified);
    if (!m_raw.isEmpty())
        QFile::remove(m_raw);
}

void PluginSteps::log(const QString &text, int level) const
{
    AddLogMessage(m_prefix + QStringLiteral(": ") + text, m_logFile, level);
}

void PluginSteps::logStart() const
{
    log(QStringLiteral("Запуск выполнения плагина..."));
}

QString PluginSteps::requireGuid(const QString &value, const QString &what)
{
    if (!isGuidText(value))
        throw EDispPluginException(
            QStringLiteral("%1 не GUID: \"%2\"").arg(what, value.left(80)), EDispPluginException::XmlStructure);
    return value;
}

QString PluginSteps::tempFile() const
{
    QDir().mkpath(m_services.tempFolder);
    return QDir(m_services.tempFolder).filePath(newGuidText());
}

const QString &PluginSteps::rawFile()
{
    if (m_raw.isEmpty()) {
        const QString file = tempFile();
        saveFileAtomically(file, m_message.Body());
        m_raw = file;
    }
    return m_raw;
}

const QString &PluginSteps::verifiedFile(bool always, const QStringList &signers)
{
    if (!m_verified.isEmpty())
        return m_verified;
    const QString &raw = rawFile();
    if (!m_message.Sign && !always) {
        m_verified = raw;
        return m_verified;
    }
    const QString output = tempFile();
    // Whatever happens below, the output is removed with the raw file.
    m_verified = output;
    const std::unique_ptr<TVerifyCryptoResultList> results = m_services.disp.VerifyCryptoSign(raw, output);
    const TVerifyCryptoResult *first = results ? results->Items(0) : nullptr;
    if (!TDisp::isValidSignature(results.get())) {
        throw EDispPluginException(first ? first->ErrorText : QStringLiteral("Подпись не проверена"),
            EDispPluginException::SignatureFailed);
    }
    if (!signers.isEmpty()) {
        const QString signer = CommonNameOf(first->Signer);
        bool known = false;
        for (const QString &name : signers)
            known = known || (!signer.isEmpty() && CommonNameOf(name) == signer);
        if (!known)
            throw EDispPluginException(
                QStringLiteral("Сообщение подписано не тем участником: ") + first->Signer,
                EDispPluginException::SignatureFailed);
    }
    if (!QFile::exists(output))
        throw EDispPluginException(QStringLiteral("Нет проверенного содержимого сообщения"),
            EDispPluginException::SignatureFailed);
    m_firstTime = first->Time;
    return m_verified;
}

const QString &PluginSteps::verifiedAnswer()
{
    if (m_services.authorityNames.isEmpty())
        m_services.authorityNames = defaultAuthorityNames();
    return verifiedFile(true, m_services.authorityNames);
}

std::unique_ptr<XMLDocument> PluginSteps::load(const QString &file) const
{
    auto document = std::make_unique<XMLDocument>();
    try {
        document->LoadFromFile(file);
    } catch (const std::exception &error) {
        log(QString::fromUtf8(error.what()), LogError);
        throw EDispPluginException(file, EDispPluginException::XmlLoadFailed);
    }
    if (!document->Root())
        throw EDispPluginException(file, EDispPluginException::XmlLoadFailed);
    return document;
}

XMLNode *PluginSteps::documentNode(XMLDocument &document)
{
    XMLNode *node = document.Root();
    if (node && node->GetName() == QLatin1String("message"))
        node = node->ChildByName(QStringLiteral("document"));
    if (!node || node->GetName() != QLatin1String("document"))
        throw EDispPluginException(QStringLiteral("Не найден узел document."), EDispPluginException::XmlStructure);
    return node;
}

QString PluginSteps::documentFolder(const TDocument &entry) const
{
    QString folder;
    try {
        folder = safeChildPath(m_services.repositoryFolder,
            { entry.code.mid(1) + QLatin1Char('_') + entry.ver }, QStringLiteral("папка документа"));
    } catch (const UnsafePathError &error) {
        throw EDispPluginException(error.message(), EDispPluginException::XmlStructure);
    }
    QDir().mkpath(folder);
    return folder;
}

QString PluginSteps::copyRaw(const QString &folder)
{
    return copyRawAs(folder, requireGuid(m_message.MsgID, QStringLiteral("Идентификатор сообщения")));
}

QString PluginSteps::copyRawAs(const QString &folder, const QString &name)
{
    QString target;
    try {
        target = safeChildPath(folder, { name }, QStringLiteral("имя файла сообщения"));
    } catch (const UnsafePathError &error) {
        throw EDispPluginException(error.message(), EDispPluginException::XmlStructure);
    }
    const bool existed = QFile::exists(target);
    try {
        saveFileAtomically(target, m_message.Body());
    } catch (const std::exception &) {
        log(QStringLiteral("Не удалось перенести файл с сообщением"), LogError);
        return {};
    }
    if (!existed)
        m_newFiles << target;
    return target;
}

TDocument &PluginSteps::edit(TDocument &entry)
{
    for (const auto &[edited, before] : m_edits)
        if (edited == &entry)
            return entry;
    m_edits.emplace_back(&entry, std::make_unique<TDocument>(entry));
    return entry;
}

void PluginSteps::save()
{
    if (!m_services.registry.SaveToFile())
        throw EDispPluginException(
            QStringLiteral("Реестр исходящих документов не сохранён: ") + m_services.registry.lastError(),
            EDispPluginException::CopyFailed);
    m_saved = true;
    m_edits.clear();
    m_newFiles.clear();
}

void PluginSteps::report(const TDocument &entry) const
{
    if (m_services.actions)
        m_services.actions->noteResult(m_message.MsgID, { m_prefix, entry.id, entry.state });
}

void PluginSteps::queue(int kind, const QString &docId) const
{
    if (m_services.actions)
        m_services.actions->add({ PluginAction::Kind(kind), docId });
    else
        log(QStringLiteral("Окно не открыто (очереди нет): %1 %2")
                .arg(PluginAction::kindName(PluginAction::Kind(kind)), docId));
}

void PluginSteps::releaseRequest(const QString &answerType, const QString &linkType) const
{
    if (m_services.monitor)
        m_services.monitor->ReleaseRequest(answerType, linkType);
}

} // namespace orva
