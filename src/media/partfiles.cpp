/*
 * Turns a file into numbered part files and back again: Split compresses the source in the temp
 * folder, cuts it into slices and writes each slice behind a 22-byte header to a folder, one part
 * per disk on removable media. Scan reads a folder's headers into Sets (one FileList per set id)
 * and Rejected, and every assembly works from the Sets of the last Scan. assembleSet joins a
 * complete set's parts in number order into a temp file and inflates it. Assemble and
 * AssembleRemovable repeat Scan and assembly, asking through MediaPrompts whether to look again or
 * for the next disk. TempFile ensures intermediate files are removed on every exit, including
 * exceptions.
 */
#include "media/partfiles.h"

#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"
#include "foundation/texts/resourcestr.h"
#include "media/mediaprompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

#include <algorithm>

namespace orva {

namespace {

constexpr StringId kInsertDisk = 1745;
constexpr StringId kWriteFailed = 1746;
constexpr StringId kPartMissing = 1747;
constexpr StringId kNotFoundInFolder = 1748;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The language's text, or the built-in one, with its placeholders filled either way.
QString text(StringId id, const char *fallback, const QStringList &args)
{
    return GetStringOr(id, formatText(QString::fromUtf8(fallback), args), args);
}

struct RawHeader
{
    quint16 signature = 0;
    quint16 partNo = 0;
    quint16 partCount = 0;
    QByteArray setId;
};

// Callers pass kPartHeaderBytes bytes; the id is bytes 6 to 21, and a shorter input would give a
// shorter setId.
RawHeader parseHeader(const QByteArray &bytes)
{
    RawHeader header;
    header.signature = qFromLittleEndian<quint16>(bytes.constData());
    header.partNo = qFromLittleEndian<quint16>(bytes.constData() + 2);
    header.partCount = qFromLittleEndian<quint16>(bytes.constData() + 4);
    header.setId = bytes.mid(6, 16);
    return header;
}

// The inverse of parseHeader: 6 bytes of little-endian numbers followed by the 16-byte set id, 22
// bytes in all.
QByteArray makeHeader(quint16 signature, quint16 partNo, quint16 partCount, const QByteArray &setId)
{
    QByteArray header(6, '\0');
    qToLittleEndian<quint16>(signature, header.data());
    qToLittleEndian<quint16>(partNo, header.data() + 2);
    qToLittleEndian<quint16>(partCount, header.data() + 4);
    return header + setId;
}

QString setIdText(const QByteArray &raw)
{
    return guidText(QUuid::fromRfc4122(raw));
}

// The part file name up to the "." before "part": the name of the file that was split.
QString setNameOf(const QString &fileName)
{
    // For "report.xml.part3" this gives "report.xml"; dot > 0 keeps a name that begins with
    // ".part" whole.
    const qsizetype dot = fileName.lastIndexOf(QLatin1String(".part"), -1, Qt::CaseInsensitive);
    return dot > 0 ? fileName.left(dot) : fileName;
}

bool sameContent(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    // Sizes are compared by path before opening, so files of different length are never read.
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    while (!first.atEnd()) {
        if (first.read(1 << 20) != second.read(1 << 20))
            return false;
    }
    return true;
}

// Removes the file unless told it is wanted.
class TempFile
{
public:
    // Owns one path; release() hands it to the caller so the destructor removes nothing, and
    // copying is deleted so only one owner removes the file.
    explicit TempFile(QString path)
        : m_path(std::move(path))
    {
    }
    ~TempFile()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const QString &path() const { return m_path; }
    QString release() { return std::exchange(m_path, QString()); }

private:
    QString m_path;
};

} // namespace

const FileHeader *FileList::part(int number) const
{
    // A linear search over Parts; null when the number is absent, which assembleSet uses to find
    // missing parts.
    const auto found = std::find_if(Parts.cbegin(), Parts.cend(), [number](const FileHeader &p) { return p.PartNo == number; });
    return found == Parts.cend() ? nullptr : &*found;
}

bool FileList::holds(const QString &path) const
{
    const QString wanted = QFileInfo(path).absoluteFilePath();
    // Both sides are made absolute, so a relative path and the scanned absolute path of the same
    // file match.
    return std::any_of(Parts.cbegin(), Parts.cend(), [&wanted](const FileHeader &p) { return QFileInfo(p.Path).absoluteFilePath() == wanted; });
}

// The temp folder is not created here; Split and each assembly create it with mkpath before
// writing into it.
TDevideFileManager::TDevideFileManager(quint16 signature, QString tempFolder)
    : Signature(signature)
    , m_tempFolder(std::move(tempFolder))
{
}

QString TDevideFileManager::missingPartText(int partNo, const QString &setName)
{
    return text(kPartMissing, "Не найдена часть %d набора %s", { QString::number(partNo), setName });
}

QString TDevideFileManager::insertDiskText(int partNo)
{
    return text(kInsertDisk, "Вставьте диск для части %d и нажмите OK.", { QString::number(partNo) });
}

int TDevideFileManager::partCountFor(qint64 compressedSize, qint64 partSize)
{
    if (partSize < kMinPartSize || partSize > kMaxPartSize)
        throw MediaError(QStringLiteral("Размер части %1 байт не допускается: нужно от %2 до %3 байт")
                             .arg(partSize)
                             .arg(kMinPartSize)
                             .arg(kMaxPartSize));
    // Each part carries the part size plus the header's 22 bytes of data.
    const qint64 perPart = partSize + kPartHeaderBytes;
    // Rounds up. With partSize 1024, perPart is 1046; a 2,100-byte file gives 2 full parts and 8
    // bytes left, so 3 parts. A 0-byte file still gives one part.
    const qint64 count = std::max<qint64>(1, compressedSize / perPart + (compressedSize % perPart ? 1 : 0));
    if (count > kMaxPartCount)
        throw MediaError(QStringLiteral("При размере части %1 байт получится %2 частей, а допускается не более %3")
                             .arg(partSize)
                             .arg(count)
                             .arg(kMaxPartCount));
    return int(count);
}

SplitOutcome TDevideFileManager::Split(const QString &source, const QString &folder, qint64 partSize, DriveKind kind,
    MediaPrompts *prompts)
{
    if (kind == DriveKind::Other)
        throw MediaError(QStringLiteral("Папка %1 не на локальном или съёмном диске: записать части нельзя").arg(native(folder)));
    // Checks only the part size, before any work is done compressing the source.
    partCountFor(0, partSize);
    if (!QDir().mkpath(m_tempFolder))
        throw MediaError(QStringLiteral("Не удалось создать папку %1").arg(native(m_tempFolder)));
    // The compressed file is removed when compressed goes out of scope, whether Split returns, is
    // cancelled or throws.
    TempFile compressed(TCompress::Compress(source, m_tempFolder));
    QFile in(compressed.path());
    if (!in.open(QIODevice::ReadOnly))
        throw MediaError(QStringLiteral("Не удалось прочитать файл %1: %2").arg(native(in.fileName()), in.errorString()));
    const int count = partCountFor(in.size(), partSize);
    const QByteArray setId = QUuid::createUuid().toRfc4122();
    const QString baseName = QFileInfo(source).fileName();

    SplitOutcome outcome;
    for (int number = 1; number <= count; ++number) {
        // Each part reads partSize + kPartHeaderBytes bytes of compressed data, the same per-part
        // amount partCountFor divided by, so count parts consume the whole file.
        const QByteArray part = makeHeader(Signature, quint16(number), quint16(count), setId)
            + in.read(partSize + kPartHeaderBytes);
        const QString target = QDir(folder).filePath(baseName + QStringLiteral(".part") + QString::number(number));
        // Without prompts a removable disk is written like a fixed one: no request, and a failed
        // write throws.
        if (kind == DriveKind::Removable && prompts)
            prompts->inform(insertDiskText(number));
        for (;;) {
            try {
                // Each part is saved atomically, so a failed write leaves no half-written part
                // under the target name.
                saveFileAtomically(target, part);
                break;
            } catch (const FileError &error) {
                if (kind != DriveKind::Removable || !prompts)
                    throw MediaError(error.message());
                const QString question = text(kWriteFailed, "Ошибка записи части %d. Повторить?", { QString::number(number) });
                if (!prompts->retry(question + QLatin1Char('\n') + error.message())) {
                    // Parts already written stay in the folder; outcome.parts lists them.
                    outcome.cancelled = true;
                    return outcome;
                }
            }
        }
        outcome.parts.append(target);
    }
    if (kind == DriveKind::Fixed) {
        // Parts of an earlier, longer split under the same name would make a second, broken set.
        for (int number = count + 1;; ++number) {
            const QString stale = QDir(folder).filePath(baseName + QStringLiteral(".part") + QString::number(number));
            QFile file(stale);
            if (!file.open(QIODevice::ReadOnly) || file.size() < kPartHeaderBytes
                || parseHeader(file.read(kPartHeaderBytes)).signature != Signature)
                break;
            file.close();
            QFile::remove(stale);
        }
    }
    return outcome;
}

void TDevideFileManager::Scan(const QString &folder)
{
    Sets.clear();
    Rejected.clear();
    // Sorted by name, so the first file of a set met in that order decides the set's PartCount.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        QFile file;
        try {
            openRegularFile(file, entry.absoluteFilePath());
        } catch (const FileError &) {
            continue;
        }
        const QByteArray head = file.read(kPartHeaderBytes);
        // Files that do not start with the signature are silently ignored; only files that do but
        // have an unusable header land in Rejected.
        if (head.size() < 2 || qFromLittleEndian<quint16>(head.constData()) != Signature)
            continue;
        const QString path = entry.absoluteFilePath();
        if (head.size() < kPartHeaderBytes) {
            Rejected.append({ path, QStringLiteral("файл короче заголовка части (%1 байт)").arg(head.size()) });
            continue;
        }
        const RawHeader header = parseHeader(head);
        if (header.partNo < 1 || header.partNo > header.partCount) {
            Rejected.append({ path, QStringLiteral("номер части %1 при %2 частях").arg(header.partNo).arg(header.partCount) });
            continue;
        }
        const QString id = setIdText(header.setId);
        auto set = std::find_if(Sets.begin(), Sets.end(), [&id](const FileList &s) { return s.SetID == id; });
        if (set == Sets.end()) {
            Sets.append(FileList { id, header.partCount, setNameOf(entry.fileName()), {}, {} });
            // The iterator is taken again after append, because appending may reallocate the list.
            set = Sets.end() - 1;
        }
        if (set->PartCount != header.partCount) {
            // Only the first disagreement is recorded; the offending file is not added to Parts.
            if (set->defect.isEmpty())
                set->defect = QStringLiteral("части набора %1 указывают разное число частей (%2 и %3, файл %4)")
                                  .arg(set->SetName)
                                  .arg(set->PartCount)
                                  .arg(header.partCount)
                                  .arg(native(path));
            continue;
        }
        if (const FileHeader *twin = set->part(header.partNo)) {
            // The same part copied twice is harmless; two different parts under one number are not.
            if (!sameContent(twin->Path, path) && set->defect.isEmpty())
                set->defect = QStringLiteral("часть %1 набора %2 есть в двух разных файлах: %3 и %4")
                                  .arg(header.partNo)
                                  .arg(set->SetName, native(twin->Path), native(path));
            continue;
        }
        // Parts from one set arrive in file-name order; the sort below restores ascending PartNo,
        // which assembly relies on.
        set->Parts.append(FileHeader { header.partNo, header.partCount, id, path });
    }
    for (FileList &set : Sets)
        std::sort(set.Parts.begin(), set.Parts.end(), [](const FileHeader &a, const FileHeader &b) { return a.PartNo < b.PartNo; });
}

bool TDevideFileManager::HasParts(const QString &folder)
{
    // Also replaces Sets and Rejected, so a pointer from setOf taken earlier no longer points into
    // the current scan.
    Scan(folder);
    return !Sets.isEmpty();
}

const FileList *TDevideFileManager::setOf(const QString &path) const
{
    // The returned pointer points into Sets and holds only until the next Scan.
    for (const FileList &set : Sets) {
        if (set.holds(path))
            return &set;
    }
    return nullptr;
}

// written counts compressed bytes across every part appended to target, so the limit applies to
// the whole set rather than to each part.
void TDevideFileManager::appendPart(const FileHeader &part, QFile &target, qint64 &written) const
{
    QFile in;
    try {
        openRegularFile(in, part.Path);
    } catch (const FileError &error) {
        throw MediaError(error.message());
    }
    // The file may have changed since the scan.
    const RawHeader header = parseHeader(in.read(kPartHeaderBytes).leftJustified(kPartHeaderBytes, '\0'));
    if (header.signature != Signature || header.partNo != part.PartNo || setIdText(header.setId) != part.SetID)
        throw MediaError(QStringLiteral("Файл части %1 изменился во время сборки").arg(native(part.Path)));
    while (!in.atEnd()) {
        const QByteArray slice = in.read(TCompress::kSliceBytes);
        // An empty read while not at the end is a read failure, not the end of the file.
        if (slice.isEmpty())
            throw MediaError(QStringLiteral("Не удалось прочитать файл %1: %2").arg(native(part.Path), in.errorString()));
        written += slice.size();
        // Compressed data never needs to be larger than what it may inflate to.
        if (written > limits.maxOutputBytes)
            throw MediaError(QStringLiteral("Части набора больше %1 байт").arg(limits.maxOutputBytes));
        if (target.write(slice) != slice.size())
            throw MediaError(QStringLiteral("Не удалось записать файл %1: %2").arg(native(target.fileName()), target.errorString()));
    }
}

QString TDevideFileManager::inflateGathered(const QString &gathered) const
{
    // If inflateFile throws, output removes the half-made file; on success release() hands it to
    // the caller.
    TempFile output(QDir(m_tempFolder).filePath(newGuidText() + QStringLiteral(".ovz")));
    TCompress::inflateFile(gathered, output.path(), limits);
    return output.release();
}

QString TDevideFileManager::assembleSet(const FileList &set) const
{
    if (!set.defect.isEmpty())
        throw MediaError(set.defect);
    // With every number from 1 to PartCount present and one part per number, Parts runs 1, 2, ...
    // PartCount, so the loop below joins them in order.
    for (int number = 1; number <= set.PartCount; ++number) {
        if (!set.part(number))
            throw MediaError(missingPartText(number, set.SetName));
    }
    if (!QDir().mkpath(m_tempFolder))
        throw MediaError(QStringLiteral("Не удалось создать папку %1").arg(native(m_tempFolder)));
    TempFile gathered(QDir(m_tempFolder).filePath(newGuidText() + QStringLiteral(".z")));
    {
        QFile target(gathered.path());
        if (!target.open(QIODevice::WriteOnly))
            throw MediaError(QStringLiteral("Не удалось создать файл %1: %2").arg(native(target.fileName()), target.errorString()));
        qint64 written = 0;
        for (const FileHeader &part : set.Parts)
            appendPart(part, target, written);
        if (!target.flush())
            throw MediaError(QStringLiteral("Не удалось записать файл %1: %2").arg(native(target.fileName()), target.errorString()));
    }
    return inflateGathered(gathered.path());
}

AssembleOutcome TDevideFileManager::assembleScanned() const
{
    AssembleOutcome outcome;
    for (const FileList &set : Sets) {
        // Errors derived from OrvaError become a message for that set, so one broken set does not
        // stop the others.
        try {
            outcome.files.append(assembleSet(set));
        } catch (const OrvaError &error) {
            outcome.messages.append(error.message());
        }
    }
    return outcome;
}

AssembleOutcome TDevideFileManager::Assemble(const QString &folder, MediaPrompts *prompts)
{
    for (;;) {
        Scan(folder);
        AssembleOutcome outcome = assembleScanned();
        // Without prompts, a single pass is the answer.
        if (!prompts || outcome.messages.isEmpty())
            return outcome;
        bool again = false;
        QStringList kept;
        for (const QString &message : std::as_const(outcome.messages)) {
            const QString question = message + QLatin1Char('.')
                + text(kNotFoundInFolder, "Файл не найден в папке %s. Повторить поиск?", { native(folder) });
            // The first OK stops asking: the remaining messages are not shown, and the whole
            // folder is scanned and assembled again.
            if (prompts->retry(question)) {
                again = true;
                break;
            }
            kept.append(message);
        }
        if (!again) {
            outcome.messages = kept;
            // Cancelled means at least one set was given up; messages holds those sets only.
            outcome.cancelled = !kept.isEmpty();
            return outcome;
        }
        // The whole folder is read again: what this pass made would be made twice.
        for (const QString &file : std::as_const(outcome.files))
            QFile::remove(file);
    }
}

void TDevideFileManager::continueRemovable(NotFillFileInfo &state, AssembleOutcome &outcome) const
{
    state.Message.clear();
    // Sets comes from a Scan of the disk now in the drive, so not finding the set means this disk
    // holds none of its parts.
    const auto found = std::find_if(Sets.cbegin(), Sets.cend(), [&state](const FileList &s) { return s.SetID == state.SetID; });
    if (found == Sets.cend()) {
        state.Message = insertDiskText(state.NextPart);
        return;
    }
    if (!found->defect.isEmpty())
        throw MediaError(found->defect);
    {
        QFile target(state.TargetPath);
        // Appends, because earlier disks already wrote their parts to TargetPath.
        if (!target.open(QIODevice::WriteOnly | QIODevice::Append))
            throw MediaError(QStringLiteral("Не удалось открыть файл %1: %2").arg(native(target.fileName()), target.errorString()));
        // Starting from the file's size keeps the output limit counting data gathered on earlier
        // disks.
        qint64 written = target.size();
        // Takes every consecutive part this disk holds. For a 3-part set whose disk holds parts 1
        // and 2, NextPart ends at 3 and the message below asks for part 3.
        while (const FileHeader *part = found->part(state.NextPart)) {
            appendPart(*part, target, written);
            ++state.NextPart;
        }
        if (!target.flush())
            throw MediaError(QStringLiteral("Не удалось записать файл %1: %2").arg(native(target.fileName()), target.errorString()));
    }
    if (state.NextPart > state.PartCount) {
        // Moving the path out of state hands the gathered file to a TempFile that deletes it after
        // inflation, and leaves dropPartial nothing to delete; the cleared SetID marks the set as
        // finished.
        TempFile gathered(std::exchange(state.TargetPath, QString()));
        state.SetID.clear();
        outcome.files.append(inflateGathered(gathered.path()));
        return;
    }
    state.Message = missingPartText(state.NextPart, state.SetName) + QLatin1Char('.') + insertDiskText(state.NextPart);
}

AssembleOutcome TDevideFileManager::AssembleRemovable(const QString &folder, MediaPrompts &prompts, const QString &onlySetId)
{
    AssembleOutcome outcome;
    NotFillFileInfo state;
    // The partial file goes on every path that does not finish it.
    const auto dropPartial = [&state] {
        if (!state.TargetPath.isEmpty())
            QFile::remove(state.TargetPath);
        state.TargetPath.clear();
    };
    QStringList done;
    try {
        for (;;) {
            Scan(folder);
            if (!state.SetID.isEmpty()) {
                // Errors here are caught only by the outer handler, which drops the partial file
                // and rethrows to the caller.
                continueRemovable(state, outcome);
            }
            if (state.SetID.isEmpty()) {
                // Start the sets of this disk not yet assembled, until one needs another disk.
                for (const FileList &set : std::as_const(Sets)) {
                    // done keeps a set from being started again on later disks that also carry its
                    // parts.
                    if (done.contains(set.SetID) || (!onlySetId.isEmpty() && set.SetID != onlySetId))
                        continue;
                    done.append(set.SetID);
                    if (!QDir().mkpath(m_tempFolder))
                        throw MediaError(QStringLiteral("Не удалось создать папку %1").arg(native(m_tempFolder)));
                    // Every set starts at part 1 with its own GUID-named gathered file in the temp
                    // folder.
                    state = NotFillFileInfo { 1, QDir(m_tempFolder).filePath(newGuidText() + QStringLiteral(".z")), set.SetID,
                        set.SetName, set.PartCount, {} };
                    try {
                        continueRemovable(state, outcome);
                    } catch (const OrvaError &error) {
                        dropPartial();
                        state = {};
                        outcome.messages.append(error.message());
                        continue;
                    }
                    // The set still needs parts on another disk: stop here and ask for that disk.
                    if (!state.SetID.isEmpty())
                        break;
                }
            }
            // Nothing in progress: every set reachable from this disk was finished or dropped.
            if (state.SetID.isEmpty())
                return outcome;
            // OK means the user has put in the next disk, which the loop scans next.
            if (!prompts.retry(state.Message)) {
                outcome.messages.append(missingPartText(state.NextPart, state.SetName));
                outcome.cancelled = true;
                dropPartial();
                return outcome;
            }
        }
    } catch (...) {
        dropPartial();
        throw;
    }
}

} // namespace orva
