#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for the sharing tests: it reads each request
// whole (request line, headers, a Content-Length body) on connections that stay open,
// keeps it, and answers as the test says; over TLS with the tests' certificate when
// asked. It runs on the test's event loop.
class SidsTestServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        std::map<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        qint64 atMs = 0;        // since the server was made
        int answeredStatus = 0; // 0: not answered

        QByteArray Header(const char* name) const;
        // The form fields in their order, names and values decoded.
        QList<QPair<QString, QString>> Form() const;
        QString Field(const QString& name) const;
    };
    struct Answer {
        int status = 201;
        QByteArray reason = "Created";
        QByteArray body;
        QByteArray extraHeaders; // whole lines with their CRLF
        bool hang = false;       // never answer (the connection stays)
    };

    // HTTPS: TLS with tests/core/sharing/fixtures/localhost.crt, a certificate no
    // system trusts, made for 127.0.0.1 and localhost.
    enum class Scheme { kHttp, kHttps };

    explicit SidsTestServer(Scheme scheme = Scheme::kHttp);
    ~SidsTestServer() override;

    static QString CertificatePath();

    // Listens on 127.0.0.1:port (0: a free port); false when it cannot.
    bool Listen(quint16 port = 0);
    // Stops listening and drops every connection: the server is down.
    void Stop();
    quint16 Port() const { return port_; }
    QString Url(const QString& path = QStringLiteral("/api/telemetry/")) const;

    // How request `index` (from 0, over the server's life) is answered; 201 Created
    // when unset.
    std::function<Answer(int index, const Request& request)> answer;

    const std::vector<Request>& Requests() const { return requests_; }
    // The requests answered 2xx: what the warehouse took.
    std::vector<Request> Accepted() const;

private:
    void OnConnection();
    void OnReadable(QTcpSocket* socket);

    Scheme scheme_;
    QTcpServer* server_;
    quint16 port_ = 0;
    QElapsedTimer clock_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    std::vector<Request> requests_;
};
