#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of downloads: each request gets the response
// planned for its target (the path, or the absolute address a proxy is asked for), written as
// given, and the connection is closed. Runs on the thread of its creator, served by whatever
// event loop runs there (the download's own loop among them). Header-only: a test that uses it
// links Qt6::Network.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace orva::test {

class LocalHttpServer : public QObject
{
public:
    LocalHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }

    // The response to a request for `target`; targets without a plan get 404.
    void plan(const QByteArray &target, QByteArray response) { m_plans.insert(target, std::move(response)); }
    // Answers every request itself when set (a proxy that asks for credentials, say).
    std::function<QByteArray(const QByteArray &target, const QByteArray &head)> answer;

    // A whole response with Content-Length and Connection: close.
    static QByteArray response(int status, const QByteArray &reason, const QByteArray &body,
        const QByteArray &extraHeaders = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: text/xml\r\n"
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders
            + "\r\n" + body;
    }

    // The heads of the requests served, in order.
    QList<QByteArray> requests;

private:
    void serve(QTcpSocket *socket)
    {
        auto *buffer = new QByteArray;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            buffer->clear();
            requests.append(head);
            const QByteArray target = head.left(head.indexOf("\r\n")).split(' ').value(1);
            const QByteArray reply = answer ? answer(target, head)
                                            : m_plans.value(target, response(404, "Not Found", "<html>404</html>"));
            socket->write(reply);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_plans;
};

} // namespace orva::test
