/*
 * Collects the delivery names of the agencies allowed to sign documents. It takes the reference
 * book names that docs.xml lists under authagency, then reads each book under spr, keeping the
 * first client_kort3 or client value of each row that begins with "C=". Names keep the order they
 * are first seen and are not repeated.
 */
#include "repository/agencybooks.h"

#include "foundation/xml/xmldocument.h"

#include <QFileInfo>

namespace orva {

QStringList agencyParticipantsOf(const QString &homeFolder, QStringList *problems)
{
    // The catalogue names, per document kind, the reference book of the agencies that may sign
    // it; their delivery names are its client_kort3 column (client for the version 2 client).
    QStringList names;
    const QString repository = homeFolder + QStringLiteral("/Repository");
    QStringList books;
    try {
        XMLDocument catalogue;
        catalogue.LoadFromFile(repository + QStringLiteral("/docs.xml"));
        for (XMLNode *document : catalogue.Root()->Children()) {
            const QString book = document->GetAttribute(QStringLiteral("authagency")).trimmed();
            // Book names containing a slash or ".." are skipped, so every path built below stays
            // inside the spr folder.
            if (!book.isEmpty() && !book.contains(QLatin1Char('/'))
                && !book.contains(QLatin1String("..")) && !books.contains(book))
                books << book;
        }
    } catch (const OrvaError &) {
        // An unreadable catalogue yields an empty list without adding anything to problems.
        return names;
    }
    for (const QString &book : std::as_const(books)) {
        const QString path = repository + QStringLiteral("/spr/") + book + QStringLiteral(".xml");
        // A book named in the catalogue but absent on disk is skipped without a problem entry.
        if (!QFileInfo::exists(path))
            continue;
        try {
            XMLDocument table;
            table.LoadFromFile(path);
            for (XMLNode *row : table.Root()->Children()) {
                QString name;
                // For each column the attribute is tried before a child element, so a child
                // client_kort3 still takes precedence over a client attribute.
                for (const QString column :
                    { QStringLiteral("client_kort3"), QStringLiteral("client") }) {
                    if (name.isEmpty())
                        name = row->GetAttribute(column).trimmed();
                    if (name.isEmpty()) {
                        if (XMLNode *cell = row->ChildByName(column))
                            name = cell->GetValue().trimmed();
                    }
                }
                if (name.startsWith(QLatin1String("C=")) && !names.contains(name))
                    names << name;
            }
        } catch (const OrvaError &error) {
            // Names gathered from rows read before the error stay in the result.
            if (problems)
                problems->append(error.message());
        }
    }
    return names;
}

} // namespace orva
