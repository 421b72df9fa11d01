#pragma once
// The steps the plugins of received messages share: the message's body as a raw file, its
// verified content, the loaded XML, the folder of the registry entry it answers, the copy filed
// there, and the save of the registry. The temporary files go when the steps object goes, on
// every path.

#include "delivery/dispplugin.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace orva {

class TDisp;
class TDocument;
class TOutDocManager;
class XMLDocument;
class XMLNode;

// What the plugins that update the outgoing registry work with (none owned).
struct PluginServices
{
    TDisp &disp;
    TOutDocManager &registry;
    QString repositoryFolder;
    QString tempFolder;
    // Participant names whose signature a delivery note may carry.
    QStringList deliveryNodes;
};

class PluginSteps
{
public:
    PluginSteps(PluginServices &services, const TDSMessage &message, QString prefix, QString logFile);
    ~PluginSteps();
    PluginSteps(const PluginSteps &) = delete;
    PluginSteps &operator=(const PluginSteps &) = delete;

    // "<prefix>: <text>" to the plugin's log.
    void log(const QString &text, int level = 3) const;

    // The body written to a new file in Temp.
    const QString &rawFile();
    // The verified content of a signed message (code 1 with the first result's text when it
    // does not verify, or when `signers` is given and the first signer is not among them); the
    // raw file when the message is not signed and `always` is not set.
    const QString &verifiedFile(bool always = false, const QStringList &signers = {});
    // The file as an XML document; code 4 with the file name when it does not load.
    std::unique_ptr<XMLDocument> load(const QString &file) const;

    // The folder of the entry's document (repository + code without its first letter + "_" +
    // ver), created when missing; code 5 when the code or version cannot name a folder.
    QString documentFolder(const TDocument &entry) const;
    // The raw file copied to `folder` + "/" + the message's MsgID; code 5 when the MsgID is not
    // a GUID. A failed copy is logged and answers an empty text.
    QString copyRaw(const QString &folder);
    // Saves the registry; a failed save fails the plugin, so that the message is kept.
    void save() const;

    TOutDocManager &registry() const { return m_services.registry; }

private:
    QString tempFile() const;

    PluginServices &m_services;
    const TDSMessage &m_message;
    QString m_prefix;
    QString m_logFile;
    QString m_raw;
    QString m_verified;
};

} // namespace orva
