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
    // Adds bytes already in the code page.
    void addBytes(const unsigned char *bytes, qsizetype n);
    // Brings the sums below the modulus; due before more than kMaxUnreduced bytes pile up.
    void reduce();

    // Adler-32 kept as its two sums, reduced only every few thousand bytes (zlib's NMAX: no
    // 32-bit overflow before then), so a value's units are summed as they are turned into
    // bytes, with no buffer between.
    static constexpr qsizetype kMaxUnreduced = 5552;
    std::uint32_t m_a;
    std::uint32_t m_b;
    qsizetype m_unreduced = 0;
};

// `text` as an XML file carries it: characters XML cannot hold at all become U+FFFD, as the
// writer writes them. The checksum is taken over this text, which is what a reader gets back.
QString xmlWritableText(const QString &text);

} // namespace orva
