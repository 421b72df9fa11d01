#pragma once
// Reads the repository's small XML files (catalogues, form lists, trees) into a plain element
// tree: element names, attributes in file order, trimmed text; comments and processing
// instructions are skipped. The file's declared encoding is honoured.

#include "foundation/orvaerror.h"

#include <QList>
#include <QPair>
#include <QString>

#include <vector>

namespace orva::repository_detail {

// A file that is not well-formed XML; the message names the file, line and column.
class XmlReadError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

struct XmlElement
{
    QString name;
    QList<QPair<QString, QString>> attributes;
    QString text;
    std::vector<XmlElement> children;
    qint64 line = 0;

    bool hasAttribute(const QString &attributeName) const;
    // Empty when the attribute is absent.
    QString attribute(const QString &attributeName) const;
};

// Parses `path`; throws XmlReadError when the file cannot be read or parsed. Document type
// declarations are refused, and so is nesting deeper than a repository file ever needs.
XmlElement readXmlFile(const QString &path);

// The same for bytes already in memory; `path` only names them in messages.
XmlElement readXmlBytes(const QByteArray &bytes, const QString &path);

} // namespace orva::repository_detail
