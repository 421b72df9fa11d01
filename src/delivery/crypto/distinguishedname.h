#pragma once
// Participant names as the delivery system writes them: "C=KZ;O=FISKO3;CN=REPORT", relative
// names joined by ";" with the common name last (callers slice the name by position).

#include <QList>
#include <QPair>
#include <QString>

typedef struct X509_name_st X509_NAME;

namespace orva::crypto {

// The attributes of a name in writing order, as (type, value): ("C", "KZ"), ("CN", "REPORT").
using NameParts = QList<QPair<QString, QString>>;

// Reads "C=KZ;O=FISKO3;CN=REPORT" (";" or "," between the parts, blanks around them ignored, a
// value may be in double quotes with "\" escapes). Answers nothing for a text without "=".
NameParts parseParticipantName(const QString &text);

// Writes the parts joined by ";", with every CN part moved to the end; a value holding one of
// ;,="\ or blanks at either end is written in double quotes.
QString participantName(const NameParts &parts);

// The subject or issuer of a certificate in participant form.
QString participantName(const X509_NAME *name);

// The same name in OpenSSL form (types it does not know are kept as they are written).
X509_NAME *newX509Name(const NameParts &parts);

} // namespace orva::crypto
