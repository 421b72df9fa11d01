/*
 * Files an authority answer into the confirmation-request store. The verified answer is parsed for
 * its document id and error text, and the id is checked to be a GUID before anything is written.
 * FileAnswer then copies the received file under in/ with the message date, keeping the error as
 * the note. One base class serves both message types; the subclasses differ only in the log
 * prefix.
 */
#include "inbox/confirmsplugins.h"

#include "foundation/xml/xmldocument.h"
#include "inbox/confirmrequeststore.h"
#include "inbox/disppluginmanager.h"

namespace orva {

TConfirmsAnswerPlugin::TConfirmsAnswerPlugin(PluginServices &services, QString programFolder, QString prefix,
                                             const TDSMessage &message, QString logFile)
    : TDispPlugin(message, std::move(logFile))
    , m_services(services)
    , m_programFolder(std::move(programFolder))
    , m_prefix(std::move(prefix))
{
}

void TConfirmsAnswerPlugin::Execute()
{
    PluginSteps steps(m_services, Message, m_prefix, LogFile);
    steps.logStart();
    // Answers of the authority are always signed, whatever the envelope says; the stored copy is
    // the signed one, verified again whenever it is read.
    const std::unique_ptr<XMLDocument> answer = steps.load(steps.verifiedAnswer());
    const XMLNode *document = PluginSteps::documentNode(*answer);
    const XMLNode *plugin = document->ChildByName(QStringLiteral("plugin"));
    const QString id = document->GetAttribute(QStringLiteral("id"));
    // Stored unchanged as the entry's note.
    const QString error = document->GetAttribute(QStringLiteral("error"));
    steps.log(QStringLiteral("Document_ID            : ") + id);
    steps.log(QStringLiteral("Document_Version       : ") + document->GetAttribute(QStringLiteral("version")));
    steps.log(QStringLiteral("Plugin_ID              : ") + (plugin ? plugin->GetAttribute(QStringLiteral("id")) : QString()));
    steps.log(QStringLiteral("Document_Count         : ") + document->GetAttribute(QStringLiteral("count")));
    steps.log(QStringLiteral("Document_Error         : ") + error);
    steps.log(QStringLiteral("Идентификатор сообщения: ") + Message.MsgID);
    if (id.isEmpty())
        throw EDispPluginException(QStringLiteral("Отсутствует значение атрибута id!"), EDispPluginException::XmlStructure);
    // The id names the answer's file: it must be a request id before anything is written.
    PluginSteps::requireGuid(id, QStringLiteral("id"));
    // A fresh store per message, so the store file is reread for every answer.
    TConfirmRequestStore store(m_programFolder);
    bool filed = false;
    try {
        // The signed flag is always true here, and the receive date is the message's DateTime.
        filed = store.FileAnswer(id, steps.rawFile(), true, Message.DateTime, error);
    } catch (const OrvaError &failure) {
        // Kept aside by the dispatcher, so that the answer is not lost.
        throw EDispPluginException(QStringLiteral("Ответ на запрос не записан: ") + failure.message(),
                                   EDispPluginException::CopyFailed);
    }
    // Set only when the store was found damaged and moved aside. The new empty list then holds no
    // request, so filed is false as well.
    if (!store.warning().isEmpty())
        steps.log(store.warning(), 1);
    // An answer without a matching request is only logged, and Execute returns normally.
    if (!filed)
        steps.log(QStringLiteral("Запрос не найден в списке запросов уведомлений: ") + id);
    steps.log(QStringLiteral("Завершение выполнение плагина."));
}

void registerConfirmsPlugins(TDispPluginManager &manager, PluginServices &services, const QString &programFolder)
{
    // services is captured by reference and must outlive the manager; programFolder is copied into
    // each lambda.
    manager.registerType(QStringLiteral("answer-confirms"), [&services, programFolder](const TDSMessage &message,
                                                                                      const QString &logFile) {
        return std::make_unique<TDispPlugin_ANSWER_CONFIRMS>(services, programFolder, message, logFile);
    });
    manager.registerType(QStringLiteral("request-confirms-error"),
                         [&services, programFolder](const TDSMessage &message, const QString &logFile) {
                             return std::make_unique<TDispPlugin_REQUEST_CONFIRMS_ERROR>(services, programFolder,
                                                                                         message, logFile);
                         });
}

} // namespace orva
