#include "BlockServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <poll.h>

namespace {

constexpr int kBlockBytes = 514;
const char kP3TLeadIn[] = {'\x2F', '\x8F', '\x6E', '\x4D', '\x28', '\x86', '\x75', '\x60'};
const char kFrameLeadIn[] = {'\x39', '\x15', '\xED', '\x30'};
const char kTooMany[] = "Too many connections";
constexpr int kListenBacklog = 5;
constexpr qint64 kClientReadBytes = 1024;

QString PeerText(const QTcpSocket* socket)
{
    const QHostAddress peer = socket->peerAddress();
    if (peer.isNull()) return QStringLiteral("Unknown Peer");
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4); // a dual-stack listener sees ::ffff:a.b.c.d
    return isV4 ? QHostAddress(v4).toString() : peer.toString();
}

} // namespace

BlockServer::BlockServer(UserNotices& notices, QObject* parent) : QObject(parent), notices_(notices)
{
    pauseTimer_.setSingleShot(true);
    pauseTimer_.setTimerType(Qt::PreciseTimer);
    connect(&pauseTimer_, &QTimer::timeout, this, &BlockServer::Pump);
}

BlockServer::~BlockServer() = default;

void BlockServer::StartServer(int port)
{
    if (IsListening()) return;
    if (!listener_) {
        listener_ = new QTcpServer(this);
        listener_->setListenBacklogSize(kListenBacklog);
        connect(listener_, &QTcpServer::newConnection, this, &BlockServer::AcceptClient);
    }
    if (port < 0 || port > 0xFFFF || !listener_->listen(QHostAddress::Any, static_cast<quint16>(port))) {
        networkUsable_ = false;
        netStatus_ = kNetError;
        return;
    }
    netStatus_ = kNetListening;
}

void BlockServer::CloseListener()
{
    if (listener_) listener_->close();
}

bool BlockServer::IsListening() const { return listener_ && listener_->isListening(); }

quint16 BlockServer::ListeningPort() const { return IsListening() ? listener_->serverPort() : 0; }

void BlockServer::AcceptClient()
{
    while (QTcpSocket* socket = listener_->nextPendingConnection()) {
        if (client_ && ClientHasGone()) OnClientClosed();
        if (client_) {
            RejectClient(socket);
            continue;
        }
        client_ = socket;
        connect(socket, &QTcpSocket::readyRead, this, &BlockServer::OnClientData);
        connect(socket, &QTcpSocket::errorOccurred, this, &BlockServer::OnClientError);
        connect(socket, &QTcpSocket::disconnected, this, &BlockServer::OnClientClosed);
        netStatus_ = kNetClientConnected;
        clientAddress_ = PeerText(socket);
    }
}

bool BlockServer::ClientHasGone() const
{
    if (client_->state() != QAbstractSocket::ConnectedState) return true;
    // A client that closes and connects again at once: its close can still wait in the
    // event queue behind the new connection, unseen by the socket's state.
    pollfd closed{static_cast<int>(client_->socketDescriptor()), POLLRDHUP, 0};
    return ::poll(&closed, 1, 0) > 0 && (closed.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void BlockServer::RejectClient(QTcpSocket* socket)
{
    socket->write(kTooMany, sizeof kTooMany - 1);
    // closes once the text has been handed to the system
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
    notices_.ShowNetNotice(QStringLiteral("Too many connections, Rejected Connection"));
}

void BlockServer::OnClientData()
{
    if (!client_) return;
    // all of it: what stays unread would pile up in the socket's buffer
    char discard[kClientReadBytes];
    while (client_->read(discard, sizeof discard) > 0) {
    }
    notices_.ShowNetNotice(QStringLiteral("Got Recv"));
}

void BlockServer::OnClientError(QAbstractSocket::SocketError)
{
    // A reset or a failed write ends the connection like a normal close; otherwise
    // every client after it would be refused until the program restarts.
    OnClientClosed();
}

void BlockServer::OnClientClosed()
{
    if (!client_) return;
    QTcpSocket* socket = client_;
    client_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    queue_.clear();
    queuedBytes_ = 0;
    pauseTimer_.stop();
    clientAddress_.clear();
    netStatus_ = IsListening() ? kNetListening : kNetNone;
}

void BlockServer::SendBlock(const uint8_t* block, int netFormat)
{
    const QByteArray bytes(reinterpret_cast<const char*>(block), kBlockBytes);
    if (netFormat == kFrequencyFormat) return;
    if (netFormat == kFrameFormat) {
        Send({{QByteArray(kFrameLeadIn, sizeof kFrameLeadIn) + bytes, 0}});
    } else {
        Send({{QByteArray(kP3TLeadIn, sizeof kP3TLeadIn), 0}, {bytes, kP3TPauseMs}});
    }
}

void BlockServer::SendFrequency(int frequencyHz, int netFormat)
{
    if (netFormat != kFrequencyFormat) return;
    const char report[] = {'F', '=', static_cast<char>((frequencyHz >> 8) & 0xFF),
                           static_cast<char>(frequencyHz & 0xFF)};
    Send({{QByteArray(report, sizeof report), 0}});
}

qint64 BlockServer::BufferedBytes() const { return queuedBytes_ + (client_ ? client_->bytesToWrite() : 0); }

void BlockServer::Send(std::initializer_list<Piece> frame)
{
    if (!client_) return;
    qint64 frameBytes = 0;
    for (const Piece& piece : frame) frameBytes += piece.bytes.size();
    if (client_->state() != QAbstractSocket::ConnectedState || BufferedBytes() + frameBytes > kClientBufferLimit) {
        netStatus_ = kNetError;
        return;
    }
    for (const Piece& piece : frame) queue_.push_back(piece);
    queuedBytes_ += frameBytes;
    netStatus_ = kNetBlockSent;
    Pump();
}

void BlockServer::Pump()
{
    while (client_ && !queue_.empty() && !pauseTimer_.isActive()) {
        Piece& piece = queue_.front();
        if (piece.pauseBeforeMs > 0) {
            pauseTimer_.start(piece.pauseBeforeMs);
            piece.pauseBeforeMs = 0;
            return;
        }
        const QByteArray bytes = piece.bytes;
        queuedBytes_ -= bytes.size();
        queue_.pop_front();
        if (writeObserver_) writeObserver_(bytes);
        if (client_->write(bytes) != bytes.size()) netStatus_ = kNetError;
        // on the wire now, so that the pause after a lead-in is measured from there
        if (client_) client_->flush();
    }
}

QString NetStatusText(int status, const QString& clientAddress)
{
    switch (status) {
    case BlockServer::kNetListening:
        return QStringLiteral("Net Listening");
    case BlockServer::kNetClientConnected:
        return QStringLiteral("Client ") + clientAddress;
    case BlockServer::kNetBlockSent:
        return QStringLiteral("Net Sent Blk");
    case BlockServer::kNetError:
        return QStringLiteral("Net Error");
    default:
        return QString();
    }
}
