#pragma once
// The plugins of the authority's answers and of the older delivery notes: each files the
// answer beside the document it answers and moves that document's registry entry.
//
//     krt-note                    delivery note of the older delivery system
//     rn-refuse                   refusal of a document or request
//     rn-confirm                  confirmation of a document
//     rn-ovd-send                 the document was forwarded
//     rn-doc-list                 answer to a document-status request
//     charge-result-notify        result of charging the declared amounts
//     comparison-reg-data         answer to a registry comparison request
//     remote-reg-status           status of a remote registration request
//     confirm-remote-reg-status   confirmation of a remote registration status

#include "inbox/pluginsteps.h"

namespace orva {

class TDispPluginManager;

// The base of the plugins here: the message, its log and the services they update.
class TRegistryPlugin : public TDispPlugin
{
public:
    TRegistryPlugin(PluginServices &services, const TDSMessage &message, QString logFile)
        : TDispPlugin(message, std::move(logFile))
        , m_services(services)
    {
    }

protected:
    PluginServices &m_services;
};

#define ORVA_REGISTRY_PLUGIN(Name)                                                                 \
    class Name : public TRegistryPlugin                                                            \
    {                                                                                              \
    public:                                                                                        \
        using TRegistryPlugin::TRegistryPlugin;                                                    \
        void Execute() override;                                                                   \
    }

ORVA_REGISTRY_PLUGIN(TDispPlugin_KRT_NOTE);
ORVA_REGISTRY_PLUGIN(TDispPlugin_RN_REFUSE);
ORVA_REGISTRY_PLUGIN(TDispPlugin_RN_CONFIRM);
ORVA_REGISTRY_PLUGIN(TDispPlugin_RN_OVD_SEND);
ORVA_REGISTRY_PLUGIN(TDispPlugin_RN_DOC_LIST);
ORVA_REGISTRY_PLUGIN(TDispPlugin_CHARGE_RESULT_NOTIFY);
ORVA_REGISTRY_PLUGIN(TDispPlugin_COMPARISON_REG_DATA);
ORVA_REGISTRY_PLUGIN(TDispPlugin_REMOTE_REG_STATUS);
ORVA_REGISTRY_PLUGIN(TDispPlugin_CONFIRM_REMOTE_REG_STATUS);

#undef ORVA_REGISTRY_PLUGIN

// The folder year of a confirmation's copy under Uved: the year of the first signature's time
// when that starts with four digits, else of the message's DateTime, else the current year.
QString confirmationYear(const QString &signatureTime, const QString &messageDateTime);

// Registers the plugins above with `manager`.
void registerAnswerPlugins(TDispPluginManager &manager, PluginServices &services);

} // namespace orva
