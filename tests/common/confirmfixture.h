#pragma once
// A confirmed return in the outgoing registry of a home: its entry and the answer files stored
// for it, each signed with the test PKI as the delivery system and the authority sign them.
// Shared by the confirmation tests, the confirmation benchmark and the command-line tests.

#include "inbox/outdocmanager.h"
#include "inbox/outdocument.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <map>
#include <memory>

namespace orva::crypto {
class CmsSigner;
}

namespace orva::test {

class ConfirmFixture
{
public:
    static const QString kDocId;
    static const QString kAuthority; // common name of the authority's signature
    static const QString kNode; // of the delivery node

    // The registry of `home` (Repository/OutDocs.xml, made empty); files are signed with the
    // test PKI in `pkiFolder`.
    ConfirmFixture(const QString &home, const QString &pkiFolder);
    ~ConfirmFixture();

    TOutDocManager &registry() { return *m_registry; }
    // The entry of kDocId (made on first use): a return d300.00 version 20, confirmed.
    TDocument &entry();
    QString documentFolder() const;

    // `content` signed by `commonName`, written to the document's folder as `name`; the path.
    QString store(const QString &name, const QByteArray &content, const QString &commonName = kAuthority);
    QByteArray sign(const QByteArray &content, const QString &commonName) const;

    // The answer files, unsigned.
    static QByteArray note(const QString &result, const QString &dateTime);
    static QByteArray forwarding(const QString &dateTime = QStringLiteral("20261214100200"));
    // `link` is the text of the extra attributes of the confirmation's `link`.
    static QByteArray confirmation(const QString &link = QStringLiteral(" kort_version=\"3\""),
        const QString &version = QStringLiteral("2"));
    static QByteArray charge(const QString &result, const QString &version = QStringLiteral("3"),
        const QString &makedate = QStringLiteral("15.12.2026"));

    // Sent and delivered notes, the confirmation (with `link`); with `forwarded` the forwarding
    // notice, with `charged` a charge result "G" with one detail.
    void answerAll(bool forwarded = true, bool charged = true,
        const QString &link = QStringLiteral(" kort_version=\"3\" categ_payer=\"Крупный\" info_vkrt_fno=\"Принята\""
                                             " pril_count=\"2\" contractnumber=\"17\" contractdate=\"01.02.2026\""));
    // The registry written to its file.
    void save();

private:
    QString m_home;
    QString m_pki;
    std::unique_ptr<TOutDocManager> m_registry;
    mutable std::map<QString, std::unique_ptr<crypto::CmsSigner>> m_signers;
};

} // namespace orva::test
