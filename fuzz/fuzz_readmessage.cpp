// Fuzz target for what the dispatcher reads back from disk: saved message files (ReadMessage)
// and the records of the intake journal. Any bytes: no crash, a message file never yields a
// message whose body differs from the file, and a record that decodes survives being written
// and read again.

#include "delivery/dispdriver.h"
#include "delivery/intakejournal.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace orva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    const QString path = folder.filePath(QStringLiteral("message.xml"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
            std::abort();
    }
    if (const std::unique_ptr<TDSMessage> message = ReadMessageFile(path)) {
        if (message->Body() != input)
            std::abort();
    }

    if (const std::optional<IntakeRecord> record = TIntakeJournal::decode(input)) {
        const QByteArray again = TIntakeJournal::encode(record->message, record->content);
        const std::optional<IntakeRecord> back = TIntakeJournal::decode(again);
        if (!back || back->message.MsgID != record->message.MsgID || back->message.Body() != record->message.Body()
            || back->content != record->content)
            std::abort();
    }
    return 0;
}
