#pragma once
// Reads document files of old versions, which hold the bytes 0x06 and 0x07 where apostrophes
// and double quotes belong, with those bytes repaired; and repairs such a file on disk.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

namespace orva {

class TReplaceStream : public QIODevice
{
public:
    explicit TReplaceStream(const QString &fileName, QObject *parent = nullptr);

    // Only reading is supported: the whole file is read and repaired in memory, so the file on
    // disk is never touched.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }

    // False once a repaired byte was in the file (known as soon as it is open).
    bool IsClean() const { return m_clean; }
    const QString &fileName() const { return m_fileName; }
    // The whole repaired content.
    const QByteArray &data() const { return m_data; }

    // 0x06 becomes an apostrophe, 0x07 a double quote; `replaced` tells whether any was.
    static QByteArray Repair(const QByteArray &bytes, bool *replaced = nullptr);

    // Repairs the file in place when it needs it: the repaired bytes must first pass `check`
    // (by default the SAX reader must read them as a well-formed document; a check reports
    // failure by throwing, and that exception reaches the caller with nothing written). Then
    // the original is kept as "<name>.bak" (or "<name>.N.bak" when that exists) and the file is
    // replaced atomically. Answers true when the file was rewritten, false for a clean file.
    static bool RepairFile(
        const QString &path, const std::function<void(const QByteArray &)> &check = {});

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QString m_fileName;
    QByteArray m_data;
    bool m_clean = true;
};

} // namespace orva
