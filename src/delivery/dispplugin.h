#pragma once
// The handling of one received message by its type: the plugin base, the exception a plugin
// raises, and the interface through which the dispatcher asks for a message's plugin (the
// plugins themselves live with the outgoing registry they update).

#include "delivery/dsmessage.h"
#include "foundation/orvaerror.h"

#include <QString>

#include <memory>

namespace orva {

// A plugin's failure. Codes:
//   0 the registry has no entry for the document the message refers to (text: the id)
//   1 the signature does not verify (text: the first result's error text)
//   2 no plugin for the message type (text: the type)
//   3 a file could not be copied
//   4 an XML file could not be loaded (text: the file name)
//   5 a required XML node or attribute is missing, or a value is unusable
class EDispPluginException : public OrvaError
{
public:
    enum Code {
        NoRegistryEntry = 0,
        SignatureFailed = 1,
        UnknownType = 2,
        CopyFailed = 3,
        XmlLoadFailed = 4,
        XmlStructure = 5,
    };
    EDispPluginException(QString text, int code)
        : OrvaError(std::move(text), code)
    {
    }
    int Code() const noexcept { return code(); }
};

class TDispPlugin
{
public:
    TDispPlugin(const TDSMessage &message, QString logFile)
        : Message(message)
        , LogFile(std::move(logFile))
    {
    }
    virtual ~TDispPlugin() = default;
    // Raises EDispPluginException, or any other error, when the message cannot be handled.
    virtual void Execute() = 0;

protected:
    const TDSMessage &Message;
    QString LogFile;
};

class TDispPluginFactory
{
public:
    virtual ~TDispPluginFactory() = default;
    // The plugin of the message's type; raises EDispPluginException code 2 for a type
    // without one.
    virtual std::unique_ptr<TDispPlugin> CreatePlugin(
        const TDSMessage &message, const QString &logFile) = 0;
};

} // namespace orva
