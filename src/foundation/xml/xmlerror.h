#pragma once
// Failure of the own XML model: the user-facing text and, for a parse error, where it happened.

#include "foundation/orvaerror.h"

namespace orva {

class XMLError : public OrvaError
{
public:
    // A failure that has no position (a wrong name, a second root ...).
    explicit XMLError(const QString &message)
        : OrvaError(message)
        , m_text(message)
    {
    }

    // A parse failure: the message is `text` + " строка=" + line + " позиция=" + column, and
    // + " файл=" + the file name when the input came from a file. `code` is the parser's.
    XMLError(const QString &text, qint64 line, qint64 column, const QString &fileName = {},
        int code = 0)
        : OrvaError(composeMessage(text, line, column, fileName), code, { fileName, line, column })
        , m_text(text)
    {
    }

    // The message without position and file.
    const QString &text() const noexcept { return m_text; }

    // The same parse failure, now naming the file it was read from.
    XMLError inFile(const QString &fileName) const
    {
        if (!place().hasPosition())
            return XMLError(m_text + QStringLiteral(" файл=") + fileName);
        return XMLError(m_text, place().line, place().column, fileName, code());
    }

private:
    static QString composeMessage(
        const QString &text, qint64 line, qint64 column, const QString &fileName)
    {
        QString message = text + QStringLiteral(" строка=") + QString::number(line)
            + QStringLiteral(" позиция=") + QString::number(column);
        if (!fileName.isEmpty())
            message += QStringLiteral(" файл=") + fileName;
        return message;
    }

    QString m_text;
};

} // namespace orva
