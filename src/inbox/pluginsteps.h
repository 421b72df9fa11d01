#pragma once
// The steps the plugins of received messages share: the message's body as a raw file, its
// verified content, the loaded XML, the folder of the registry entry it answers, the copy filed
// there, and the save of the registry. The temporary files go when the steps object goes, on
// every path; so do the copies and the registry changes of a plugin that fails.

#include "delivery/dispplugin.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace orva {

class PluginActionQueue;
class TDisp;
class TDocument;
class TOutDocManager;
class TVerifyCryptoResultList;
class XMLDocument;
class XMLNode;

// The pending requests of the message monitor: an answer releases the request it answers.
class RequestMonitor
{
public:
    virtual ~RequestMonitor() = default;
    // `answerType` is the received message's type, `linkType` the type of the request it
    // answers; true when a pending request was released.
    virtual bool ReleaseRequest(const QString &answerType, const QString &linkType) = 0;
};

// What the plugins that update the outgoing registry work with (none owned).
struct PluginServices
{
    TDisp &disp;
    TOutDocManager &registry;
    QString repositoryFolder;
    QString tempFolder;
    // Participant names whose signature a delivery note may carry.
    QStringList deliveryNodes;
    // Participant names whose signature an answer of the authority may carry.
    QStringList authorityNames = {};
    // Where windows asked for during a receive wait for its end; null: they are dropped.
    PluginActionQueue *actions = nullptr;
    // Null: no request is pending anywhere.
    RequestMonitor *monitor = nullptr;
};

// The participant names of the authority whose answers are taken: the configured server name
// and the authority's names of the demonstration PKI.
QStringList defaultAuthorityNames(const QString &serverName = {});

// Characters `position` (1-based) .. position + count - 1 of `text`; whatever part of that lies
// outside the text is left out, so it never fails.
QString substringFrom1(const QString &text, qsizetype position, qsizetype count);

class PluginSteps
{
public:
    PluginSteps(PluginServices &services, const TDSMessage &message, QString prefix, QString logFile);
    ~PluginSteps();
    PluginSteps(const PluginSteps &) = delete;
    PluginSteps &operator=(const PluginSteps &) = delete;

    // "<prefix>: <text>" to the plugin's log.
    void log(const QString &text, int level = 3) const;
    // The opening line of a plugin.
    void logStart() const;

    // `value` when it is a GUID in registry form; code 5 naming `what` and the value otherwise.
    // Every name from a message passes here before it takes part in a path.
    static QString requireGuid(const QString &value, const QString &what);

    // The body written to a new file in Temp.
    const QString &rawFile();
    // The verified content of a signed message (code 1 with the first result's text when it
    // does not verify, or when `signers` is given and the first signer is not among them); the
    // raw file when the message is not signed and `always` is not set.
    const QString &verifiedFile(bool always = false, const QStringList &signers = {});
    // The answer of the authority, verified whatever its envelope says and signed by one of
    // the authority's names.
    const QString &verifiedAnswer();
    // The signing time of the first signature ("yyyy-MM-dd hh:mm:ss"), empty when the content
    // was not verified or the time was not reported.
    QString firstSignatureTime() const { return m_firstTime; }
    // The file as an XML document; code 4 with the file name when it does not load.
    std::unique_ptr<XMLDocument> load(const QString &file) const;
    // The document node: `document` under a root `message`, else the root when it is
    // `document`; code 5 otherwise.
    static XMLNode *documentNode(XMLDocument &document);

    // The folder of the entry's document (repository + code without its first letter + "_" +
    // ver), created when missing; code 5 when the code or version cannot name a folder.
    QString documentFolder(const TDocument &entry) const;
    // The raw file copied to `folder` + "/" + the message's MsgID; code 5 when the MsgID is not
    // a GUID. A failed copy is logged and answers an empty text.
    QString copyRaw(const QString &folder);
    // The raw file copied to `folder` + "/" + `name` (a checked part); a failed copy is logged
    // and answers an empty text. A file made here is removed again when the plugin fails.
    QString copyRawAs(const QString &folder, const QString &name);

    // Remembers the entry as it is before the plugin changes it: should the plugin fail
    // before its save succeeds, the entry is put back as it was.
    TDocument &edit(TDocument &entry);
    // Saves the registry; a failed save fails the plugin, so that the message is kept. Once
    // saved, the changes and the copies stay.
    void save();
    // Tells the receive's caller what became of the entry.
    void report(const TDocument &entry) const;
    // Queues a window for after the receive loop.
    void queue(int kind, const QString &docId) const;
    // Releases the monitor's request that this answer (of type `answerType`) answers.
    void releaseRequest(const QString &answerType, const QString &linkType) const;

    TOutDocManager &registry() const { return m_services.registry; }
    PluginServices &services() const { return m_services; }

private:
    QString tempFile() const;

    PluginServices &m_services;
    const TDSMessage &m_message;
    QString m_prefix;
    QString m_logFile;
    QString m_raw;
    QString m_verified;
    QString m_firstTime;
    std::vector<std::pair<TDocument *, std::unique_ptr<TDocument>>> m_edits;
    QStringList m_newFiles;
    bool m_saved = false; // from then on, what the plugin filed stays
};

} // namespace orva
