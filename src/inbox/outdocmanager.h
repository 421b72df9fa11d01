#pragma once
// The registry of outgoing documents (OutDocs.xml): every sent document's entry in memory, its
// look-ups, and the file written back after each change.

#include "foundation/orvaerror.h"
#include "inbox/outdocsfile.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

namespace orva {

class TStore;

// The registry file could not be read. message() is the parser's message (with line, column
// and file); userText() what the user is shown.
class OutDocsReadError : public OrvaError
{
public:
    OutDocsReadError(const QString &fileName, const QString &parserMessage);
    const QString &fileName() const { return m_fileName; }
    // Text 448, the file name, a line break and the parser's message.
    QString userText() const;

private:
    QString m_fileName;
};

class TOutDocManager : public QObject
{
    Q_OBJECT

public:
    // The registry of `fileName`; paths under `programFolder` are stored with "{PROGRAM_DIR}".
    // Nothing is read until Refresh.
    TOutDocManager(QString fileName, QString programFolder, QObject *parent = nullptr);
    // The registry of the repository's OutDocs.xml.
    static std::unique_ptr<TOutDocManager> forStore(const TStore &store);
    ~TOutDocManager() override;

    // Reads the file into a new list and takes it only when the whole file has read; a file
    // that does not exist is created empty first. Throws OutDocsReadError, leaving the
    // entries as they were and refusing every later save until a Refresh succeeds: a file
    // the program could not read is never overwritten. Entries held by callers are replaced.
    void Refresh();
    // Reads without creating a missing file (which reads as empty): for tools that only look.
    void RefreshReadOnly();
    // Problems of the last read that reading went past (a wrong root element ...).
    const QStringList &readWarnings() const { return m_warnings; }

    // Writes the whole registry through the atomic save in the folder of OutDocs.xml. Answers
    // false, logging why and keeping the old file, when it could not be written or the file
    // was never read; lastError() then says why. Entries stay the same objects.
    bool SaveToFile();
    const QString &lastError() const { return m_lastError; }

    // Takes the entry; answers it. An id already in the registry is logged and kept: FindById
    // then answers the first of them, as Find does.
    TDocument *Add(std::unique_ptr<TDocument> entry);
    // Removes the entry at `index` of Items.
    void Delete(int index);
    void Clear();
    int Count() const { return int(m_entries.size()); }
    // The entry at `index` in file order; null outside.
    TDocument *Items(int index) const;

    // The first entry (in file order) of the id, compared without regard to letter case.
    TDocument *FindById(const QString &id);
    // By id when one is given, else by message identifier; first in file order.
    TDocument *Find(const QString &id, const QString &vkrtId);
    // The first entry of the order reference; null for an empty value.
    TDocument *FindByOrderReference(const QString &value) const;
    // Whether the last FindById or Find found an entry.
    bool Found() const { return m_found; }
    // Text 440 when the entry's confirmation or prescription file exists, else text 113.
    static QString StateText(const TDocument &entry);

    const QString &FileName() const { return m_fileName; }
    const QString &programFolder() const { return m_programFolder; }

signals:
    // The registry was read or saved. Several changes in one turn of the event loop give one
    // signal, after them.
    void changed();

private:
    void read(bool createMissing);
    void rebuildIndex();
    void notifyChanged();

    QString m_fileName;
    QString m_programFolder;
    OutDocEntries m_entries;
    // The entries by case-folded id; equal ids keep the order they were added in, which is
    // file order.
    std::multimap<QString, TDocument *> m_byId;
    QStringList m_warnings;
    QString m_lastError;
    bool m_readable = false;
    bool m_found = false;
    bool m_changePending = false;
};

} // namespace orva
