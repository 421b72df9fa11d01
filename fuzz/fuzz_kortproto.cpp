// Fuzz target for the frame decoder that orva-kortd and its clients share: any byte stream,
// cut into reads of any size, is split into frames or refused, never more than one frame's
// cap held. Every frame that decodes encodes back to the same bytes, and its message fields
// survive a round trip.

#include "delivery/kortproto.h"

#include <cstdint>
#include <cstdlib>

using namespace orva;
using namespace orva::kortproto;

namespace {

constexpr qint64 kCap = 64 * 1024;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the stream is cut into reads.
    const size_t chunk = size_t(data[0] % 32) + 1;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const qint64 length = qint64(size - 1);

    FrameDecoder decoder(kCap);
    QByteArray reencoded;
    for (qint64 at = 0; at < length; at += qint64(chunk)) {
        const bool ok = decoder.feed(bytes + at, qMin<qint64>(qint64(chunk), length - at));
        check(decoder.buffered() <= kCap);
        Frame frame;
        while (decoder.next(frame)) {
            const QByteArray encoded = encodeFrame(frame);
            reencoded += encoded;
            FrameDecoder again(kCap);
            check(again.feed(encoded));
            Frame copy;
            check(again.next(copy));
            check(copy.kind == frame.kind && copy.op == frame.op && copy.seq == frame.seq
                  && copy.fields == frame.fields);
            // Message fields read from any frame write back to a frame that reads the same.
            const TDSMessage message = takeMessage(frame);
            Frame written;
            putMessage(written, message);
            check(takeMessage(written) == message);
        }
        if (!ok) {
            check(decoder.failed());
            break;
        }
    }
    // What decoded is exactly the beginning of the input, byte for byte.
    check(QByteArray::fromRawData(bytes, qsizetype(length)).startsWith(reencoded));
    return 0;
}
