/*
 * Converts between participant-name text, NameParts lists and OpenSSL X509_NAME objects. Parsing
 * accepts ";" or "," between parts and quoted values with backslash escapes. Writing keeps the
 * parts' order but moves every CN part last, and quotes any value the parser would otherwise split
 * or trim. The X509_NAME reader feeds its entries through the same writer, so certificate names
 * come out in that form.
 */
#include "delivery/crypto/distinguishedname.h"

#include <openssl/objects.h>
#include <openssl/x509.h>

namespace orva::crypto {

namespace {

bool needsQuotes(const QString &value)
{
    if (value.isEmpty())
        return false;
    // Blanks at either end would be trimmed by the parser, and the listed characters would split
    // the value or break its quoting.
    if (value.front().isSpace() || value.back().isSpace())
        return true;
    for (const QChar c : value) {
        if (c == u';' || c == u',' || c == u'=' || c == u'"' || c == u'\\')
            return true;
    }
    return false;
}

QString quoted(const QString &value)
{
    QString text = value;
    // Backslashes are doubled before quotes are escaped, so the backslash added in front of a
    // quote is not doubled as well.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

NameParts parseParticipantName(const QString &text)
{
    NameParts parts;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && (text[i].isSpace() || text[i] == u';' || text[i] == u','))
            ++i;
        if (i >= n)
            break;
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        // A part without "=" empties the whole result instead of dropping that part: "C=KZ;junk"
        // gives nothing.
        if (eq < 0)
            return {};
        const QString type = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text[i] == u' ')
            ++i;
        QString value;
        if (i < n && text[i] == u'"') {
            ++i;
            while (i < n && text[i] != u'"') {
                // A backslash takes the next character literally; a backslash at the very end,
                // with nothing after it, is kept as it is.
                if (text[i] == u'\\' && i + 1 < n)
                    ++i;
                value += text[i++];
            }
            ++i; // the closing quote
            // Anything between the closing quote and the next separator is skipped.
            while (i < n && text[i] != u';' && text[i] != u',')
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != u';' && text[i] != u',')
                ++i;
            // Unquoted values are trimmed; quoted ones keep their blanks.
            value = text.mid(start, i - start).trimmed();
        }
        if (type.isEmpty())
            return {};
        parts.append({ type, value });
    }
    return parts;
}

QString participantName(const NameParts &parts)
{
    QStringList head;
    QStringList commonNames;
    for (const auto &[type, value] : parts) {
        // For ("CN","X"), ("C","KZ") this gives "C=KZ;CN=X"; the other parts keep their order, and
        // so do several CN parts.
        const QString part = type + QLatin1Char('=') + (needsQuotes(value) ? quoted(value) : value);
        if (type.compare(QLatin1String("CN"), Qt::CaseInsensitive) == 0)
            commonNames << part;
        else
            head << part;
    }
    return (head + commonNames).join(QLatin1Char(';'));
}

QString participantName(const X509_NAME *name)
{
    NameParts parts;
    const int count = X509_NAME_entry_count(name);
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY *entry = X509_NAME_get_entry(name, i);
        const ASN1_OBJECT *object = X509_NAME_ENTRY_get_object(entry);
        const int nid = OBJ_obj2nid(object);
        QString type;
        // Known attributes use their short name; any other falls back to its dotted OID text.
        if (nid != NID_undef && OBJ_nid2sn(nid)) {
            type = QString::fromLatin1(OBJ_nid2sn(nid));
        } else {
            char oid[128];
            OBJ_obj2txt(oid, sizeof oid, object, 1);
            type = QString::fromLatin1(oid);
        }
        unsigned char *utf8 = nullptr;
        // Values are converted to UTF-8 whatever their ASN.1 string type; a failed conversion
        // gives an empty value.
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        const QString value
            = length >= 0 ? QString::fromUtf8(reinterpret_cast<char *>(utf8), length) : QString();
        OPENSSL_free(utf8);
        parts.append({ type, value });
    }
    return participantName(parts);
}

X509_NAME *newX509Name(const NameParts &parts)
{
    X509_NAME *name = X509_NAME_new();
    for (const auto &[type, value] : parts) {
        const QByteArray utf8 = value.toUtf8();
        // Any entry OpenSSL rejects frees the whole name and gives nullptr; otherwise the caller
        // owns the returned name.
        if (!X509_NAME_add_entry_by_txt(name, type.toLatin1().constData(), MBSTRING_UTF8,
                reinterpret_cast<const unsigned char *>(utf8.constData()), int(utf8.size()), -1,
                0)) {
            X509_NAME_free(name);
            return nullptr;
        }
    }
    return name;
}

} // namespace orva::crypto
