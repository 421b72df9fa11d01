#pragma once
// The checksum of a document file: Adler-32 from 1 over type + "." + version and then every
// value that is not blank, each as its Windows-1251 bytes ("?" for a character the code page
// lacks), so it stays equal to the checksum other programs write for the same content.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace orva {

class DocumentChecksum
{
public:
    // Starts over type + "." + version.
    DocumentChecksum(const QString &type, const QString &version);

    // Adds a value as it stands in the file; a value that is blank after trimming adds nothing,
    // on writing as on reading, so blanks never make a file look edited.
    void addValue(const QString &text);
    std::uint32_t value() const;

private:
    void add(const QString &text);
    void flush() const;
    // Where `bytes` more bytes go; commit() counts those written.
    char *room(qsizetype bytes);
    void commit(qsizetype bytes);

    // Adler-32 runs over the bytes of many values at once: most values are a few bytes, and
    // the sum of a concatenation is the sum of its parts in order. The first m_fill bytes of
    // the buffer are pending.
    mutable std::uint32_t m_value;
    mutable QByteArray m_pending;
    mutable qsizetype m_fill = 0;
};

// `text` as an XML file carries it: characters XML cannot hold at all become U+FFFD, as the
// writer writes them. The checksum is taken over this text, which is what a reader gets back.
QString xmlWritableText(const QString &text);

} // namespace orva
