#pragma once
// Whole files to a zlib stream (RFC 1950, level 9) and back, streamed in both directions. The
// inflating side reads files that come from removable media: it caps the output's size and its
// ratio to the input, refuses a damaged or truncated stream and bytes after its end, and never
// leaves a partial output behind.

#include "foundation/orvaerror.h"

#include <QString>

namespace orva {

// A file could not be compressed, or compressed data was refused; the message says which file
// and why. Nothing of the output exists after it.
class CompressError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

struct InflateLimits
{
    // The largest output accepted.
    qint64 maxOutputBytes = qint64(256) << 20;
    // Past `ratioFloorBytes` of output, the output may be at most this many times the input
    // consumed so far: a few hundred kilobytes of zeros would otherwise fill the disk.
    qint64 maxRatio = 200;
    qint64 ratioFloorBytes = qint64(4) << 20;
};

class TCompress
{
public:
    // The slice read at a time (memory use only: the stream is the same for any slice).
    static constexpr qint64 kSliceBytes = 2'000'000;

    // Writes the zlib stream of `source` to `target` (replaced when it exists).
    static void deflateFile(const QString &source, const QString &target);
    // Inflates the zlib stream in `source` to `target` within `limits`. On any failure `target`
    // does not exist afterwards.
    static void inflateFile(const QString &source, const QString &target, const InflateLimits &limits = {});

    // Compresses `source` into `folder` under a new GUID name with the source's extension and
    // answers that name.
    static QString Compress(const QString &source, const QString &folder);
    // Inflates `compressed` into `folder` under a new GUID name with the compressed file's
    // extension and answers that name.
    static QString Decompress(const QString &compressed, const QString &folder, const InflateLimits &limits = {});
};

// `folder`/{GUID} + the extension of `like` (with its dot), for a file that does not exist yet.
QString newGuidFileIn(const QString &folder, const QString &like = {});

} // namespace orva
