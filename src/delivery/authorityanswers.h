#pragma once
// What orva-authority reads from an incoming message and the bodies of its answers: delivery
// notes (kort-note), confirmations (rn-confirm 1 and 2), refusals (rn-refuse 2 and 3). The
// reading takes untrusted bytes and never throws.

#include "delivery/authorityscenario.h"
#include "delivery/dsmessage.h"

#include <QByteArray>
#include <QString>

namespace orva {

struct IncomingReading
{
    IncomingFacts facts;
    QString documentVersion; // document@version
    bool readable = false; // the content is well-formed XML (or a crypto request)
    QString problem; // why not, with line and column
};

// Reads the (verified or unsigned) content of `message`: the document's type and version, the
// first operation@id, and the sender's registration number (the CN of From.Client).
IncomingReading readIncoming(const TDSMessage &message, const QByteArray &content);

// Time stamps as the answers carry them.
QString noteDateTime(); // yyyyMMddhhmmss
QString answerDate(); // dd.MM.yyyy hh:mm:ss

// <notify datetime=".."><refer_uuid>MsgID</refer_uuid><result>N</result><error code="C">T</error></notify>
QByteArray buildKortNote(const QString &referMsgId, int result, int errorCode, const QString &errorText);
// The note of the older delivery system, for senders that use the version 2 client:
// <message><document type="krt-note" version="1" id=".."><referdoc id="MsgID"/>
// <event result="sent|delivered|error"/><error code="C" text="T"/></document></message>
// (result 1 sent, 2 delivered, anything else error; error only for an error).
QByteArray buildKrtNote(const QString &noteId, const QString &referMsgId, int result, int errorCode,
    const QString &errorText);

struct ConfirmData
{
    QString version = QStringLiteral("2"); // 1 or 2
    QString linkType; // the answered message's type
    QString linkId; // its DocID
    QString rvkid; // the authority's registration number of it
    QString date;
    QList<QPair<QString, QString>> linkAttributes; // contract and category fields of version 2
};
QByteArray buildRnConfirm(const ConfirmData &data);

struct RefuseData
{
    QString version = QStringLiteral("2"); // 2 or 3
    QString linkType;
    QString linkId;
    QString date;
    QString code;
    QString text;
    QList<QPair<QString, QString>> errorAttributes; // the prescription's fields of version 3
};
QByteArray buildRnRefuse(const RefuseData &data);

// The advices a request of advices (document of type query_troublelist_notify) asks for, as
// the authority hands them out on media: a `document` with one child per `troubleitem`, its
// number the item's notify_num (or one made from the taxpayer's number and `date`, ddmmyyyy),
// with a desk audit and two violations. Empty when the request does not read or asks nothing.
QByteArray buildAdviceFile(const QByteArray &requestContent, const QString &date);

// A signed file whose content was altered after signing: its signature no longer holds.
QByteArray tamperSigned(const QByteArray &signedBytes, const QByteArray &content);

} // namespace orva
