#include "delivery/messagegate.h"

#include <QXmlStreamReader>

namespace orva {

QString operationIdOf(const QByteArray &body)
{
    // Only the first level below the document element matters, and bodies can be large: stop
    // reading as soon as that level has been passed.
    QXmlStreamReader reader(body);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 2 && reader.name() == QLatin1String("operation"))
                return reader.attributes().value(QLatin1String("id")).toString();
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (depth <= 0)
                return {};
            break;
        case QXmlStreamReader::DTD:
            return {};
        default:
            break;
        }
    }
    return {};
}

QString TMessageGate::RequestClassOf(const TDSMessage &message) const
{
    const QString operation = operationIdOf(message.Body());
    return operation.isEmpty() ? message.MsgType : message.MsgType + QLatin1Char('-') + operation;
}

} // namespace orva
