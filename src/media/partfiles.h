#pragma once
// Part files: a signed file compressed and cut into numbered parts that fit on a medium, the
// scan of a folder for part sets, and their reassembly into the program's Temp folder.
//
// A part is a 22-byte header (signature, part number, part count: little-endian 16-bit; the
// set's 16-byte id) and the next slice of the compressed file. Headers from media are checked
// before a set is trusted, parts are joined by their numbers, and the result is named by a new
// GUID: the set's name, which comes from a file name on the medium, appears only in messages.

#include "foundation/orvaerror.h"
#include "media/compress.h"
#include "media/drivekind.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orva {

class MediaPrompts;
}
class QFile;
namespace orva {

// The signature of parts made by this program, and of a document signed by an agency.
inline constexpr quint16 kOwnPartSignature = 255;
inline constexpr quint16 kAgencyPartSignature = 254;
inline constexpr qint64 kPartHeaderBytes = 22;
// The part size signed documents are cut to for a diskette.
inline constexpr qint64 kMediaPartSize = 1'439'000;
inline constexpr qint64 kMinPartSize = 1024;
inline constexpr qint64 kMaxPartSize = qint64(256) << 20;
inline constexpr qint64 kMaxPartCount = 65535;

// A split that cannot be made, or media that cannot be written; nothing half-made is left in
// the target folder of a fixed disk.
class MediaError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

struct FileHeader
{
    quint16 PartNo = 0;
    quint16 PartCount = 0;
    QString SetID;
    QString Path;
};

// One set found by a scan.
struct FileList
{
    QString SetID;
    quint16 PartCount = 0;
    QString SetName;
    QList<FileHeader> Parts; // ascending by PartNo, one per number
    // Why the set cannot be assembled although its parts have good headers (they disagree on
    // the count, or two different files carry the same number); empty for a sound set.
    QString defect;

    const FileHeader *part(int number) const;
    bool holds(const QString &path) const;
};

// A file whose first two bytes are the signature looked for but whose header is unusable.
struct RejectedPart
{
    QString path;
    QString reason;
};

// What an assembly produced: the files, and a message for each set that did not give one.
struct AssembleOutcome
{
    QStringList files;
    QStringList messages;
    bool cancelled = false;
};

struct SplitOutcome
{
    QStringList parts;
    bool cancelled = false;
};

class TDevideFileManager
{
public:
    TDevideFileManager(quint16 signature, QString tempFolder);

    quint16 Signature;
    QList<FileList> Sets;
    QList<RejectedPart> Rejected;
    InflateLimits limits;

    // The number of parts a compressed file of `compressedSize` bytes gives with `partSize`
    // (each part carries the part size plus 22 bytes of data). Throws MediaError for a part
    // size below 1,024 bytes or above the largest, or for more than 65,535 parts.
    static int partCountFor(qint64 compressedSize, qint64 partSize);

    // Compresses `source` in Temp and writes its parts to `folder` as `source name`.partN. A
    // removable disk is asked for before each part (through `prompts`), and a failed write may
    // be retried or the split cancelled; a fixed disk is written at once; any other drive is
    // refused. The compressed file is deleted on every path.
    SplitOutcome Split(const QString &source, const QString &folder, qint64 partSize, DriveKind kind,
        MediaPrompts *prompts = nullptr);

    // Fills Sets and Rejected from the files of `folder`.
    void Scan(const QString &folder);
    bool HasParts(const QString &folder);
    // The set of the last scan that holds `path`; null when none does.
    const FileList *setOf(const QString &path) const;

    // One complete, sound set inflated into Temp/{GUID}.ovz; answers the file, or throws
    // MediaError/CompressError with the text to show (nothing is left in Temp then).
    QString assembleSet(const FileList &set) const;
    // Every set of the last scan, once, without asking anything.
    AssembleOutcome assembleScanned() const;

    // Every set of a folder on a fixed disk. With prompts, each set that gave no file is
    // offered again (OK scans and assembles again, Cancel drops the message).
    AssembleOutcome Assemble(const QString &folder, MediaPrompts *prompts = nullptr);
    // Sets that span removable disks: after each disk the next one is asked for until the set
    // in progress is complete or the user cancels, which removes the partial file. With
    // `onlySetId`, only that set is assembled (the one a chosen part belongs to).
    AssembleOutcome AssembleRemovable(const QString &folder, MediaPrompts &prompts, const QString &onlySetId = {});

    // The message of a missing part (number, set name).
    static QString missingPartText(int partNo, const QString &setName);
    // The request for the disk that holds part `partNo`.
    static QString insertDiskText(int partNo);

private:
    struct NotFillFileInfo
    {
        int NextPart = 0;
        QString TargetPath; // the compressed data gathered so far
        QString SetID;
        QString SetName;
        int PartCount = 0;
        QString Message;
    };
    void appendPart(const FileHeader &part, QFile &target, qint64 &written) const;
    QString inflateGathered(const QString &gathered) const;
    void continueRemovable(NotFillFileInfo &state, AssembleOutcome &outcome) const;

    QString m_tempFolder;
};

} // namespace orva
