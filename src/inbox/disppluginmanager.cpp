/*
 * Maps exact message types to factory functions. registerType adds or replaces an entry at any
 * time, and CreatePlugin logs the type, looks it up and builds the plugin.
 */
#include "inbox/disppluginmanager.h"

#include "delivery/disp.h"
#include "foundation/logging/logging.h"

namespace orva {

TDispPluginManager::TDispPluginManager(TDisp &disp)
{
    // disp is captured by reference, so it must outlive the manager and every plugin made from it.
    registerType(QStringLiteral("CRYPTO_COMPLETE"), [&disp](const TDSMessage &message, const QString &logFile) {
        return std::make_unique<TDispPlugin_CRYPTO_COMPLETE>(disp, message, logFile);
    });
}

void TDispPluginManager::registerType(const QString &msgType, Maker maker)
{
    m_makers.insert(msgType, std::move(maker));
}

std::unique_ptr<TDispPlugin> TDispPluginManager::CreatePlugin(const TDSMessage &message, const QString &logFile)
{
    AddLogMessage(QStringLiteral("DispPluginManager: Регистрация плагина на тип сообщения: ") + message.MsgType, logFile,
                  LogInfo);
    const auto maker = m_makers.constFind(message.MsgType);
    // An unknown type throws UnknownType with the type itself as the text, and no plugin is made.
    if (maker == m_makers.constEnd())
        throw EDispPluginException(message.MsgType, EDispPluginException::UnknownType);
    return (*maker)(message, logFile);
}

TDispPlugin_CRYPTO_COMPLETE::TDispPlugin_CRYPTO_COMPLETE(TDisp &disp, const TDSMessage &message, QString logFile)
    : TDispPlugin(message, std::move(logFile))
    , m_disp(disp)
{
}

void TDispPlugin_CRYPTO_COMPLETE::Execute()
{
    AddLogMessage(QStringLiteral("CRYPTO_COMPLETE: Запуск выполнения плагина..."), LogFile, LogInfo);
    AddLogMessage(QStringLiteral("CRYPTO_COMPLETE: Идентификатор сообщения: ") + Message.MsgID, LogFile, LogInfo);
    m_disp.Crypto_DoneResponce(Message);
    AddLogMessage(QStringLiteral("CRYPTO_COMPLETE: Завершение выполнение плагина."), LogFile, LogInfo);
}

} // namespace orva
