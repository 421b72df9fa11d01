#pragma once
// The plugin of "refs-sync", the authority's changes of a reference book: the answer is applied
// to the home (as a whole or not at all), then the main window asks, once the receive has
// ended, whether to restart so that the new names show; a failure is shown there too.

#include "inbox/pluginsteps.h"
#include "delivery/dispplugin.h"

namespace orva {

class TDispPluginManager;

class TDispPlugin_refs_sync : public TDispPlugin
{
public:
    TDispPlugin_refs_sync(PluginServices &services, const TDSMessage &message, QString logFile);
    void Execute() override;

private:
    PluginServices &m_services;
};

// Registers "refs-sync" with `manager`; the home is the folder of the services' repository.
void registerRefsSyncPlugin(TDispPluginManager &manager, PluginServices &services);

} // namespace orva
