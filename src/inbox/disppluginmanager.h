#pragma once
// The plugins of received messages, chosen by the message's exact, case-sensitive type. The
// types whose plugins are built are registered here; every other type raises code 2.

#include "delivery/dispplugin.h"

#include <QHash>
#include <QString>

#include <functional>

namespace orva {

class TDisp;

class TDispPluginManager : public TDispPluginFactory
{
public:
    using Maker = std::function<std::unique_ptr<TDispPlugin>(const TDSMessage &message, const QString &logFile)>;

    // With the plugins built so far ("CRYPTO_COMPLETE").
    explicit TDispPluginManager(TDisp &disp);

    // Adds or replaces the plugin of `msgType`.
    void registerType(const QString &msgType, Maker maker);
    bool hasType(const QString &msgType) const { return m_makers.contains(msgType); }

    std::unique_ptr<TDispPlugin> CreatePlugin(const TDSMessage &message, const QString &logFile) override;

private:
    QHash<QString, Maker> m_makers;
};

// The crypto service's answer: handed to the delivery client's crypto component.
class TDispPlugin_CRYPTO_COMPLETE : public TDispPlugin
{
public:
    TDispPlugin_CRYPTO_COMPLETE(TDisp &disp, const TDSMessage &message, QString logFile);
    void Execute() override;

private:
    TDisp &m_disp;
};

} // namespace orva
