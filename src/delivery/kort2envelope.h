#pragma once
// The message envelope of the version 2 delivery client: whole messages as one text, the
// header attributes and the two addresses around a body of any bytes. The body is delimited by
// the envelope's own structure and by the length of the text, never by a zero byte, so binary
// and signed bodies of any size pass whole.
//
//     <message datetime="..." crypto="sign_only" notify="both" compress="n" log="n">CR LF
//     <from client="..." application="..." session="..."/>CR LF
//     <to client="..." application="..." session="..."/>CR LF
//     BODY CR LF
//     </message>CR LF

#include "delivery/dsmessage.h"

#include <QByteArray>
#include <QString>

namespace orva::kort2 {

// "sign_crypt" (Sign and Encrypt), "sign_only" (Sign only), otherwise "none".
QByteArray cryptoText(bool sign, bool encrypt);
// "none", "sent", "delivered", "both" for 0..3; any other value "none".
QByteArray notifyText(int notify);

// Everything before the body, and everything after it.
QByteArray envelopeHead(const TDSMessage &message);
inline constexpr char kEnvelopeTail[] = "\r\n</message>\r\n";
// The whole envelope of `message` around its body, in one allocation of its exact size.
QByteArray writeEnvelope(const TDSMessage &message);

// What the type, version and id of a message are, as its body's `document` element gives them
// (the body's root, or the first element inside a `message` root that is not an empty
// element such as an address).
struct DocumentHeader
{
    bool found = false;
    QString type;
    QString version;
    QString id;
};
DocumentHeader documentHeaderOf(const QByteArray &body);

// The body a version 2 envelope carries for `message` whose readable content is `content`:
// the content itself when its document element gives the message's type, version and id,
// otherwise the content (without its XML declaration) inside a `document` element that does.
QByteArray documentBodyFor(const TDSMessage &message, QByteArray content);

struct ParsedEnvelope
{
    TDSMessage message; // header fields, addresses, and the document's type, version and id
    QByteArray body;
};

// Parses an envelope. The body is moved out of `text` in place, so a large envelope costs no
// second copy. False with `error` (what is wrong, at which byte) when the text is not an
// envelope; nothing beyond the closing tag is read but blanks and zero bytes.
bool parseEnvelope(QByteArray text, ParsedEnvelope &parsed, QString *error = nullptr);

} // namespace orva::kort2
