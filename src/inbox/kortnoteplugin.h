#pragma once
// The delivery note of the delivery system ("kort-note"): the sent message was handed on (1),
// delivered (2) or could not be delivered (3). It moves the registry entry of that message and
// files the note beside the document.

#include "inbox/pluginsteps.h"

namespace orva {

class TDispPluginManager;

class TDispPlugin_KORT_NOTE : public TDispPlugin
{
public:
    TDispPlugin_KORT_NOTE(PluginServices &services, const TDSMessage &message, QString logFile);
    void Execute() override;

    // States a note never changes: the authority's answers and the agency's have the last word.
    static bool isFinalState(int state);

private:
    PluginServices &m_services;
};

// The participant names of the delivery nodes whose notes are taken.
QStringList defaultDeliveryNodes();

// Registers the plugins that update the outgoing registry with `manager`.
void registerRegistryPlugins(TDispPluginManager &manager, PluginServices &services);

} // namespace orva
