#pragma once
// The authority's answers to a confirmation request ("answer-confirms" with the confirmed
// documents, "request-confirms-error" with the reason it could not answer): each is filed into
// the confirmation-request store beside the request it answers.

#include "inbox/pluginsteps.h"

namespace orva {

class TDispPluginManager;

class TConfirmsAnswerPlugin : public TDispPlugin
{
public:
    TConfirmsAnswerPlugin(PluginServices &services, QString programFolder, QString prefix, const TDSMessage &message,
                          QString logFile);
    void Execute() override;

private:
    PluginServices &m_services;
    QString m_programFolder;
    QString m_prefix;
};

class TDispPlugin_ANSWER_CONFIRMS : public TConfirmsAnswerPlugin
{
public:
    TDispPlugin_ANSWER_CONFIRMS(PluginServices &services, QString programFolder, const TDSMessage &message,
                                QString logFile)
        : TConfirmsAnswerPlugin(services, std::move(programFolder), QStringLiteral("ANSWER_CONFIRMS"), message,
                                std::move(logFile))
    {
    }
};

class TDispPlugin_REQUEST_CONFIRMS_ERROR : public TConfirmsAnswerPlugin
{
public:
    TDispPlugin_REQUEST_CONFIRMS_ERROR(PluginServices &services, QString programFolder, const TDSMessage &message,
                                       QString logFile)
        : TConfirmsAnswerPlugin(services, std::move(programFolder), QStringLiteral("REQUEST_CONFIRMS_ERROR"), message,
                                std::move(logFile))
    {
    }
};

// Registers both with `manager`; the store lies in `programFolder`.
void registerConfirmsPlugins(TDispPluginManager &manager, PluginServices &services, const QString &programFolder);

} // namespace orva
