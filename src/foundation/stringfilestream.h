#pragma once
// A byte buffer mirrored into a file as it is written, for check reports and message bodies
// that must survive a crash half-way; the mirror is removed when the buffer goes, unless kept.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace orva {

// The buffer holds bytes and passes them through unchanged: a message body is a byte string
// in whatever encoding its sender chose, and must reach the file, the signature and the
// server exactly as it came. Text goes in and out through the UTF-8 helpers.
class TStringFileStream
{
public:
    // Starts with `initialData` in memory and a new, empty mirror file "<GUID>.txt" in `folder`,
    // or in `fallbackFolder` (the home's Temp folder) when `folder` does not exist. The mirror
    // is readable by its owner only: it may hold taxpayer data. Throws FileError when the
    // mirror cannot be created. `initialData` is not copied into the mirror.
    TStringFileStream(
        const QByteArray &initialData, const QString &folder, const QString &fallbackFolder);
    // Closes the mirror and removes it unless keep() was called.
    ~TStringFileStream();
    TStringFileStream(const TStringFileStream &) = delete;
    TStringFileStream &operator=(const TStringFileStream &) = delete;

    // Appends `data` to the mirror and to the buffer; counts one write. Throws FileError when
    // the mirror cannot be written; the buffer then holds the data.
    void Write(const QByteArray &data);
    // Write of the UTF-8 form of `text` (no line break added).
    void WriteText(const QString &text) { Write(text.toUtf8()); }
    // Replaces the file at `path` with the buffer, atomically.
    void SaveToFile(const QString &path) const;
    // Appends the whole content of the file to the buffer only; throws FileError, appending
    // nothing, when it cannot be read.
    void LoadFromFile(const QString &path);

    // Everything written or loaded so far, after the initial data, byte for byte.
    const QByteArray &DataString() const { return m_data; }
    // The buffer read as UTF-8 text (check reports).
    QString text() const { return QString::fromUtf8(m_data); }
    int writeCount() const { return m_writeCount; }
    QString mirrorPath() const { return m_mirror.fileName(); }
    // Leaves the mirror file on disk when the object is destroyed.
    void keep() { m_keep = true; }

private:
    QByteArray m_data;
    QFile m_mirror;
    int m_writeCount = 0;
    bool m_keep = false;
};

} // namespace orva
