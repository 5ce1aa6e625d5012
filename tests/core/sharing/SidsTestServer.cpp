#include "SidsTestServer.h"

#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace {

QTcpServer* MakeServer(SidsTestServer::Scheme scheme, QObject* parent)
{
    if (scheme == SidsTestServer::Scheme::kHttp) return new QTcpServer(parent);
    auto* server = new QSslServer(parent);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(QSslCertificate::fromPath(SidsTestServer::CertificatePath()));
    QFile key(QStringLiteral(TELVAR_SOURCE_DIR "/tests/core/sharing/fixtures/localhost.key"));
    if (key.open(QIODevice::ReadOnly)) tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(tls);
    return server;
}

} // namespace

QString SidsTestServer::CertificatePath()
{
    return QStringLiteral(TELVAR_SOURCE_DIR "/tests/core/sharing/fixtures/localhost.crt");
}

QByteArray SidsTestServer::Request::Header(const char* name) const
{
    const auto it = headers.find(QByteArray(name).toLower());
    return it == headers.end() ? QByteArray() : it->second;
}

QList<QPair<QString, QString>> SidsTestServer::Request::Form() const
{
    QList<QPair<QString, QString>> fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty()) continue;
        const int equals = pair.indexOf('=');
        QByteArray name = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        name.replace('+', ' ');
        value.replace('+', ' ');
        fields.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
    }
    return fields;
}

QString SidsTestServer::Request::Field(const QString& name) const
{
    for (const auto& field : Form()) {
        if (field.first == name) return field.second;
    }
    return QString();
}

SidsTestServer::SidsTestServer(Scheme scheme) : scheme_(scheme), server_(MakeServer(scheme, this))
{
    clock_.start();
    // a TLS connection is pending only once its handshake is done
    connect(server_, &QTcpServer::newConnection, this, &SidsTestServer::OnConnection);
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &SidsTestServer::OnConnection);
}

SidsTestServer::~SidsTestServer() { Stop(); }

bool SidsTestServer::Listen(quint16 port)
{
    if (!server_->listen(QHostAddress::LocalHost, port)) return false;
    port_ = server_->serverPort();
    return true;
}

void SidsTestServer::Stop()
{
    server_->close();
    const QList<QTcpSocket*> sockets = buffers_.keys();
    buffers_.clear();
    for (QTcpSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

QString SidsTestServer::Url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme_ == Scheme::kHttps ? "https" : "http").arg(port_).arg(path);
}

std::vector<SidsTestServer::Request> SidsTestServer::Accepted() const
{
    std::vector<Request> accepted;
    for (const Request& r : requests_) {
        if (r.answeredStatus >= 200 && r.answeredStatus < 300) accepted.push_back(r);
    }
    return accepted;
}

void SidsTestServer::OnConnection()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        if (buffers_.contains(socket)) continue;
        buffers_.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
    }
}

void SidsTestServer::OnReadable(QTcpSocket* socket)
{
    if (!buffers_.contains(socket)) return;
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        const int length = request.Header("content-length").toInt();
        if (buffer.size() < headerEnd + 4 + length) return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        request.atMs = clock_.elapsed();

        const int index = static_cast<int>(requests_.size());
        const Answer a = answer ? answer(index, request) : Answer();
        if (!a.hang) request.answeredStatus = a.status;
        requests_.push_back(request);
        if (a.hang) continue;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n";
        response += "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        response += a.extraHeaders + "\r\n" + a.body;
        socket->write(response);
    }
}
