#include "repository/adler32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace orva {

std::uint32_t LibAdler32Update(std::uint32_t checksum, const void *data, std::size_t length)
{
    // zlib takes the length as uInt; longer buffers go through in slices.
    const auto *bytes = static_cast<const Bytef *>(data);
    uLong value = checksum;
    while (length > 0) {
        const auto slice
            = static_cast<uInt>(std::min<std::size_t>(length, std::numeric_limits<uInt>::max()));
        value = adler32(value, bytes, slice);
        bytes += slice;
        length -= slice;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace orva
