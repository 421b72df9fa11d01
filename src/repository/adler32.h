#pragma once
// The running Adler-32 checksum that protects document files.

#include "foundation/orvaerror.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace orva {

// Failure of the checksum routine. zlib is linked in, so nothing raises it today; callers that
// report document errors still catch it.
class ELibCRCException : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// The checksum a document's running checksum starts from.
inline constexpr std::uint32_t kAdler32Initial = 1;

// Continues `checksum` over `length` bytes of `data` and returns the new value. Feeding data in
// pieces gives the same result as feeding it at once.
std::uint32_t LibAdler32Update(std::uint32_t checksum, const void *data, std::size_t length);

inline std::uint32_t LibAdler32Update(std::uint32_t checksum, const QByteArray &data)
{
    return LibAdler32Update(checksum, data.constData(), std::size_t(data.size()));
}

} // namespace orva
