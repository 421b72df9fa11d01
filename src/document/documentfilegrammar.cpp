/*
 * Raises and builds the errors a document file reader reports: nesting past the depth limit or an
 * element inside a value, a value past its length limit, a file past its byte limit, and any
 * reader error placed at its element, line and column.
 */
#include "document/documentfilegrammar.h"

#include "document/baseelement.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/saxhandler.h"

#include <QFileInfo>

namespace orva {

namespace {

constexpr StringId kInElement = 1755;

} // namespace

void throwNestingError(
    int depth, const DocumentReadLimits &limits, const BaseElement *value, const QString &name)
{
    // The depth check comes first, so an element that is both too deep and inside a value reports
    // the depth limit.
    if (depth >= limits.maxDepth) {
        throw TSAXReadError(int(SAXReadErrorCode::ElementMismatch),
            QStringLiteral("Вложенность элементов больше %1").arg(limits.maxDepth));
    }
    throw TSAXReadError(int(SAXReadErrorCode::ElementMismatch),
        QStringLiteral("Ошибка в структуре документа!\rЗначение элемента %1 содержит элемент %2")
            .arg(value ? value->tag() : QString(), name));
}

TSAXReadError valueTooLongError(int maxValueLength)
{
    return TSAXReadError(int(SAXReadErrorCode::ElementMismatch),
        QStringLiteral("Значение длиннее %1 символов").arg(maxValueLength));
}

TSAXReadError locatedReadError(
    const OrvaError &error, const QString &elementName, const TSAXLocator *locator)
{
    const QStringList args { elementName };
    QString message = error.message() + QLatin1Char(' ')
        + GetStringOr(kInElement, formatText(QStringLiteral("(элемент %s)"), args), args);
    // Without a locator line and column are 0 and the message names no position; the file from the
    // original error's place is kept either way.
    const int line = locator ? locator->getLineNumber() : 0;
    const int column = locator ? locator->getColumnNumber() : 0;
    if (locator) {
        message += QStringLiteral(" строка=") + QString::number(line) + QStringLiteral(" позиция=")
            + QString::number(column);
    }
    return TSAXReadError(error.code(), message, { error.place().file, line, column });
}

void checkDocumentFileSize(const QString &path, const DocumentReadLimits &limits)
{
    const QFileInfo info(path);
    // A path that is not a regular file passes this check, and a size exactly equal to the limit
    // is allowed.
    if (info.isFile() && info.size() > limits.maxFileBytes) {
        throw TSAXReadError(int(SAXReadErrorCode::NotADocument),
            QStringLiteral("Документ слишком велик: %1 байт, допускается не больше %2 файл=%3")
                .arg(QString::number(info.size()), QString::number(limits.maxFileBytes), path));
    }
}

} // namespace orva
