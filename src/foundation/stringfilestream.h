#pragma once
// A text buffer mirrored into a file as it is written, for check reports and message bodies
// that must survive a crash half-way; the mirror is removed when the buffer goes, unless kept.

#include <QFile>
#include <QString>

namespace orva {

class TStringFileStream
{
public:
    // Starts with `initialText` in memory and a new, empty mirror file "<GUID>.txt" in `folder`,
    // or in `fallbackFolder` (the home's Temp folder) when `folder` does not exist. The mirror
    // is readable by its owner only: it may hold taxpayer data. Throws FileError when the
    // mirror cannot be created. `initialText` is not copied into the mirror.
    TStringFileStream(
        const QString &initialText, const QString &folder, const QString &fallbackFolder);
    // Closes the mirror and removes it unless keep() was called.
    ~TStringFileStream();
    TStringFileStream(const TStringFileStream &) = delete;
    TStringFileStream &operator=(const TStringFileStream &) = delete;

    // Appends `text` (no line break added) to the mirror and to the in-memory text.
    // Throws FileError when the mirror cannot be written; the in-memory text then holds it.
    void Write(const QString &text);
    // Replaces the file at `path` with the in-memory text (UTF-8), atomically.
    void SaveToFile(const QString &path) const;
    // Appends the whole content of the file (UTF-8) to the in-memory text only; throws
    // FileError when it cannot be read.
    void LoadFromFile(const QString &path);

    // Everything written or loaded so far, after the initial text.
    const QString &DataString() const { return m_text; }
    int writeCount() const { return m_writeCount; }
    QString mirrorPath() const { return m_mirror.fileName(); }
    // Leaves the mirror file on disk when the object is destroyed.
    void keep() { m_keep = true; }

private:
    QString m_text;
    QFile m_mirror;
    int m_writeCount = 0;
    bool m_keep = false;
};

} // namespace orva
