#pragma once
// Base of every exception the system raises: a numeric code and the text shown to the user.

#include <QByteArray>
#include <QString>

#include <exception>

namespace orva {

class OrvaError : public std::exception
{
public:
    explicit OrvaError(QString message, int code = 0)
        : m_message(std::move(message))
        , m_code(code)
        , m_utf8(m_message.toUtf8())
    {
    }

    const QString &message() const noexcept { return m_message; }
    int code() const noexcept { return m_code; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    int m_code;
    QByteArray m_utf8;
};

// A file could not be read or written; the message names the file and the reason.
class FileError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

} // namespace orva
