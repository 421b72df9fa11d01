/*
 * Formats delivery error codes, builds the text of a blocked-put error, and rebuilds messages from
 * saved XML files. The driver's ReadMessage hands off to the free ReadMessageFile, so every driver
 * parses files the same way, and any read or parse failure gives null rather than an exception.
 */
#include "delivery/dispdriver.h"

#include "foundation/cappedread.h"
#include "foundation/xml/domdocument.h"

#include <QFileInfo>

namespace orva {

QString TDeliveryError::hexCode() const
{
    // The cast to quint32 makes a negative code print as its raw bits, with no minus sign.
    return QStringLiteral("%1").arg(quint32(componentCode()), 8, 16, QLatin1Char('0')).toUpper();
}

// The time left is clamped at zero for the text only and shown as two-digit minutes:seconds; 125
// seconds gives "02:05".
TPutBlocked::TPutBlocked(QString requestClass, int secondsLeft)
    : TDeliveryError(QStringLiteral("Повторная отправка запроса '%1' заблокирована до получения ответа "
                                    "на предыдущий; осталось %2:%3")
                         .arg(requestClass)
                         .arg(qMax(0, secondsLeft) / 60, 2, 10, QLatin1Char('0'))
                         .arg(qMax(0, secondsLeft) % 60, 2, 10, QLatin1Char('0')),
                     kCode)
    , m_class(std::move(requestClass))
    , m_secondsLeft(secondsLeft)
{
}

std::unique_ptr<TDSMessage> TDispDriver::ReadMessage(const QString &fileName)
{
    return ReadMessageFile(fileName);
}

std::unique_ptr<TDSMessage> ReadMessageFile(const QString &fileName)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return nullptr;
    QByteArray bytes;
    TMSXMLDOMDocument2 document;
    // An oversized or unreadable file and malformed XML both arrive as exceptions, which are
    // turned into null here.
    try {
        bytes = readFileWithCap(fileName, kMaxMessageFileSize);
        document.loadXML(bytes, fileName);
    } catch (const std::exception &) {
        return nullptr;
    }
    const TMSXMLDOMNode root = document.documentElement();
    if (root.isNull())
        return nullptr;

    auto message = std::make_unique<TDSMessage>();
    if (root.nodeName() == QLatin1String("notify")) {
        message->MsgType = QStringLiteral("notify");
        message->DateTime = root.getAttribute(QStringLiteral("datetime"));
    } else if (root.nodeName() == QLatin1String("message")) {
        message->DateTime = root.getAttribute(QStringLiteral("datetime"));
        // Only the first "document" child counts; without one, MsgType, Version and DocID stay
        // empty.
        const TMSXMLDOMNode document = root.firstChildElement(QStringLiteral("document"));
        if (!document.isNull()) {
            message->MsgType = document.getAttribute(QStringLiteral("type"));
            message->Version = document.getAttribute(QStringLiteral("version"));
            message->DocID = document.getAttribute(QStringLiteral("id"));
        }
    }
    // Any other root name still yields a message with empty fields and the whole file as its body.
    message->SetBody(std::move(bytes));
    return message;
}

} // namespace orva
