#include "inbox/pluginsteps.h"

#include "delivery/disp.h"
#include "foundation/atomicsave.h"
#include "foundation/commonname.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/outdocmanager.h"

#include <QDir>
#include <QFile>

namespace orva {

PluginSteps::PluginSteps(PluginServices &services, const TDSMessage &message, QString prefix, QString logFile)
    : m_services(services)
    , m_message(message)
    , m_prefix(std::move(prefix))
    , m_logFile(std::move(logFile))
{
}

PluginSteps::~PluginSteps()
{
    if (!m_verified.isEmpty() && m_verified != m_raw)
        QFile::remove(m_verified);
    if (!m_raw.isEmpty())
        QFile::remove(m_raw);
}

void PluginSteps::log(const QString &text, int level) const
{
    AddLogMessage(m_prefix + QStringLiteral(": ") + text, m_logFile, level);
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
                QStringLiteral("Сообщение подписано не узлом доставки: ") + first->Signer,
                EDispPluginException::SignatureFailed);
    }
    if (!QFile::exists(output))
        throw EDispPluginException(QStringLiteral("Нет проверенного содержимого сообщения"),
            EDispPluginException::SignatureFailed);
    return m_verified;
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
    if (!isGuidText(m_message.MsgID))
        throw EDispPluginException(
            QStringLiteral("Идентификатор сообщения не GUID: ") + m_message.MsgID, EDispPluginException::XmlStructure);
    const QString target = QDir(folder).filePath(m_message.MsgID);
    try {
        saveFileAtomically(target, m_message.Body());
    } catch (const std::exception &) {
        log(QStringLiteral("Не удалось перенести файл с сообщением"), LogError);
        return {};
    }
    return target;
}

void PluginSteps::save() const
{
    if (!m_services.registry.SaveToFile())
        throw EDispPluginException(
            QStringLiteral("Реестр исходящих документов не сохранён: ") + m_services.registry.lastError(),
            EDispPluginException::CopyFailed);
}

} // namespace orva
