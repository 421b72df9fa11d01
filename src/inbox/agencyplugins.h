#pragma once
// The answers of an authorised agency: "uo-sign" (the document, signed by the agency, to be
// sent on to the authority) and "uo-refuse" (the agency's refusal with its protocol). Both file
// what they received under AuthAgency/ beside the registry entry of the document and move it
// to state 14 or 15. They come through the delivery system or from removable media.

#include "inbox/pluginsteps.h"

#include <functional>

namespace orva {

class DocumentSession;
class TDispPluginManager;
class TDocumentData;
class TStore;

struct AgencyPluginServices
{
    PluginServices &base;
    const TStore &store;
    // The logged-in user's id, for an entry the agency's document creates.
    std::function<QString()> ownerId;
    // Participant names whose signature an agency's document may carry; empty: any valid one.
    QStringList agencies;
};

class TDispPlugin_UO_SIGN : public TDispPlugin
{
public:
    TDispPlugin_UO_SIGN(AgencyPluginServices &services, const TDSMessage &message, QString logFile);
    void Execute() override;

private:
    // The agency's signed document the verified answer carries.
    QByteArray signedDocumentOf(PluginSteps &steps);
    // Verifies the agency's signature and opens what it signed; null when it does not open.
    std::unique_ptr<DocumentSession> openSignedDocument(const QByteArray &signedDocument);
    // The signed document filed under AuthAgency/ and its entry in state 14.
    void fileSignedDocument(PluginSteps &steps, TDocumentData &document, const QByteArray &signedDocument);

    AgencyPluginServices &m_services;
};

class TDispPlugin_UO_REFUSE : public TDispPlugin
{
public:
    TDispPlugin_UO_REFUSE(AgencyPluginServices &services, const TDSMessage &message, QString logFile);
    void Execute() override;

private:
    AgencyPluginServices &m_services;
};

// The folder AuthAgency/<the entry's document folder name> of the repository, created when
// missing (logged); code 5 when the entry's code or version cannot name a folder.
QString authAgencyFolder(const QString &repositoryFolder, const TDocument &entry, const QString &logFile);

// Registers "uo-sign" and "uo-refuse" with `manager`.
void registerAgencyPlugins(TDispPluginManager &manager, AgencyPluginServices &services);

} // namespace orva
