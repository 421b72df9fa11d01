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
    // + " файл=" + the file name when the input came from a file.
    XMLError(const QString &text, qint64 line, qint64 column, const QString &fileName = {})
        : OrvaError(composeMessage(text, line, column, fileName))
        , m_text(text)
        , m_line(line)
        , m_column(column)
        , m_fileName(fileName)
    {
    }

    // The message without position and file.
    const QString &text() const noexcept { return m_text; }
    // 1-based line and column of a parse failure; 0 for other failures.
    qint64 line() const noexcept { return m_line; }
    qint64 column() const noexcept { return m_column; }
    const QString &fileName() const noexcept { return m_fileName; }

    // The same parse failure, now naming the file it was read from.
    XMLError inFile(const QString &fileName) const
    {
        if (m_line == 0)
            return XMLError(m_text + QStringLiteral(" файл=") + fileName);
        return XMLError(m_text, m_line, m_column, fileName);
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
    qint64 m_line = 0;
    qint64 m_column = 0;
    QString m_fileName;
};

} // namespace orva
