#pragma once
// Base of every exception the system raises: a numeric code, the text shown to the user and,
// for a failure found in a file, the place in it.

#include <QByteArray>
#include <QString>

#include <exception>

namespace orva {

// Where in a file (or a named input) a failure was found. A line or column of 0 is unknown.
struct ErrorPlace
{
    QString file;
    qint64 line = 0; // 1-based
    qint64 column = 0; // 1-based

    bool hasPosition() const noexcept { return line > 0; }
};

class OrvaError : public std::exception
{
public:
    explicit OrvaError(QString message, int code = 0, ErrorPlace place = {})
        : m_message(std::move(message))
        , m_code(code)
        , m_place(std::move(place))
        , m_utf8(m_message.toUtf8())
    {
    }

    const QString &message() const noexcept { return m_message; }
    int code() const noexcept { return m_code; }
    // Where the failure was found; empty for failures that have no place in a file. Readers of
    // files fill it, so that one catch of OrvaError can point the user at the line at fault.
    const ErrorPlace &place() const noexcept { return m_place; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    int m_code;
    ErrorPlace m_place;
    QByteArray m_utf8;
};

// A file could not be read or written; the message names the file and the reason.
class FileError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

} // namespace orva
