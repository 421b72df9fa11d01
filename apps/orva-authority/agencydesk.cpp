#include "agencydesk.h"

#include "delivery/crypto/testpki.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/commonname.h"
#include "foundation/guid.h"
#include "foundation/safepath.h"
#include "foundation/textnum.h"
#include "foundation/xml/xmldocument.h"
#include "foundation/xml/xmlescape.h"
#include "media/partfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace orva {

namespace {

QByteArray escaped(const QString &value)
{
    QByteArray out;
    appendEscapedXml(out, value, XmlEscape::Attribute);
    return out;
}

// The agency's answer: an envelope from the agency back to the taxpayer around one document
// element of `type`.
QByteArray answerEnvelope(const QString &agency, const QString &taxpayer, const QString &type, const QString &id,
    const QByteArray &content)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<message datetime=\""
        + Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1() + "\">\r\n";
    out += "<from client=\"" + escaped(agency) + "\" application=\"is-authagency-client\" session=\"s-authagency\"/>\r\n";
    out += "<to client=\"" + escaped(taxpayer) + "\" application=\"is-orva-client\" session=\"s-tax-payer\"/>\r\n";
    out += "<document type=\"" + escaped(type) + "\" id=\"" + escaped(id) + "\" version=\"1\">" + content + "</document>\r\n";
    out += "</message>";
    return out;
}

} // namespace

AgencyDeskOutcome answerAgencyMedia(const AgencyDeskOptions &options, const QString &fromFolder, const QString &toFolder)
{
    AgencyDeskOutcome outcome;
    const crypto::CmsSigner signer = crypto::TestPki::signer(options.pkiFolder, CommonNameOf(options.agency));
    TDevideFileManager manager(kAgencyPartSignature, options.tempFolder);
    manager.Scan(fromFolder);
    for (const RejectedPart &rejected : std::as_const(manager.Rejected))
        outcome.problems << rejected.path + QStringLiteral(": ") + rejected.reason;
    for (const FileList &set : std::as_const(manager.Sets)) {
        QString assembled;
        const auto cleanup = qScopeGuard([&assembled] {
            if (!assembled.isEmpty())
                QFile::remove(assembled);
        });
        QByteArray envelope;
        try {
            assembled = manager.assembleSet(set);
            envelope = readFileWithCap(assembled, manager.limits.maxOutputBytes);
        } catch (const OrvaError &error) {
            outcome.problems << set.SetName + QStringLiteral(": ") + error.message();
            continue;
        }
        // The taxpayer's envelope: who sent it, and the document in its submission form.
        QString taxpayer;
        QString id;
        try {
            XMLDocument xml;
            xml.LoadFromBuffer(envelope);
            const XMLNode *from = xml.Root()->ChildByName(QStringLiteral("from"));
            const XMLNode *document = xml.Root()->ChildByName(QStringLiteral("document"));
            taxpayer = from ? from->GetAttribute(QStringLiteral("client")) : QString();
            id = document ? document->GetAttribute(QStringLiteral("id")) : QString();
        } catch (const OrvaError &error) {
            outcome.problems << set.SetName + QStringLiteral(": ") + error.message();
            continue;
        }
        const qsizetype start = envelope.indexOf("<document");
        const qsizetype end = envelope.lastIndexOf("</message>");
        if (!isGuidText(id) || start < 0 || end < start) {
            outcome.problems << set.SetName + QStringLiteral(": не документ для уполномоченного органа");
            continue;
        }
        const QByteArray submission = envelope.mid(start, end - start).trimmed();
        const QString type = options.refusal.isEmpty() ? QStringLiteral("uo-sign") : QStringLiteral("uo-refuse");
        const QByteArray content = options.refusal.isEmpty()
            ? signer.sign(submission).toBase64()
            : "<uorefusedata><protocol date=\"" + Clock::current().today().toString(QStringLiteral("dd.MM.yyyy")).toLatin1()
                + "\"><error text=\"" + escaped(options.refusal) + "\"/></protocol></uorefusedata>";
        const QByteArray answer = signer.sign(answerEnvelope(options.agency, taxpayer, type, id, content));

        const QString work = QDir(options.tempFolder).filePath(newGuidText());
        QDir().mkpath(work);
        const auto dropWork = qScopeGuard([&work] { QDir(work).removeRecursively(); });
        const QString named = QDir(work).filePath(isSafePathPart(set.SetName) ? set.SetName : QStringLiteral("answer.ovz"));
        try {
            saveFileAtomically(named, answer);
            const SplitOutcome split = manager.Split(named, toFolder, kMediaPartSize, DriveKind::Fixed);
            outcome.answered << id + QLatin1Char('\t') + type + QLatin1Char('\t') + split.parts.value(0);
        } catch (const OrvaError &error) {
            outcome.problems << set.SetName + QStringLiteral(": ") + error.message();
        }
    }
    return outcome;
}

} // namespace orva
