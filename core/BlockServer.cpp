/*
 * Accepts TCP clients up to a limit, gives each one a Client with its own queue of pieces, and
 * sends every block or frequency report to all of them in the chosen net format. Send first
 * forgets closed clients. It then queues the frame whole on each client, or, when a client's
 * backlog plus the frame would pass kClientBufferLimit, drops the frame for a lone client or drops
 * the client. A Client's Pump writes pieces in order and waits on a single-shot timer where a
 * piece asks for a pause, so a P3T block follows its lead-in after kP3TPauseMs. Closes and errors
 * only mark the client and queue ForgetClosedClients, which erases it later from the event loop.
 */
#include "BlockServer.h"

#include "moravel.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>

namespace {

constexpr int kBlockBytes = MV_BLOCK_BYTES;
const char kP3TLeadIn[] = {'\x2F', '\x8F', '\x6E', '\x4D', '\x28', '\x86', '\x75', '\x60'};
const char kFrameLeadIn[] = {'\x39', '\x15', '\xED', '\x30'};
const char kTooMany[] = "Too many connections";
// Connections that come in a rush wait here rather than being retried by their peer.
constexpr int kListenBacklog = SOMAXCONN;
// Size of the stack buffer for each read in Discard; a larger backlog is taken in several reads of
// this size.
constexpr qint64 kClientReadBytes = 1024;

// KISS framing bytes: FEND bounds a frame, and FESC starts a two-byte escape in which TFEND or
// TFESC stands for a FEND or FESC in the data.
constexpr char kFend = '\xC0';
constexpr char kFesc = '\xDB';
constexpr char kTfend = '\xDC';
constexpr char kTfesc = '\xDD';

// Called once in the Client's constructor, so the address stays available for notices after the
// socket has closed.
QString PeerText(const QTcpSocket* socket)
{
    const QHostAddress peer = socket->peerAddress();
    if (peer.isNull()) return QStringLiteral("Unknown Peer");
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4); // a dual-stack listener sees ::ffff:a.b.c.d
    return isV4 ? QHostAddress(v4).toString() : peer.toString();
}

} // namespace

// One connected client: its socket and the queue of what waits for it.
class BlockServer::Client {
public:
    // The timer and socket handlers use the server as their context object, so they run on the
    // server's thread, and the destructor's disconnect(&server_) cuts them off.
    Client(BlockServer& server, QTcpSocket* socket) : server_(server), socket_(socket), address_(PeerText(socket))
    {
        pauseTimer_.setSingleShot(true);
        // A precise timer keeps the 100 ms P3T pause from being stretched by a coarse timer.
        pauseTimer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pauseTimer_, &QTimer::timeout, &server_, [this] { Pump(); });
        QObject::connect(socket_, &QTcpSocket::readyRead, &server_, [this] { Discard(); });
        // A reset or a failed write ends the connection like a normal close; otherwise
        // every client after it would be refused until the program restarts. The
        // client is forgotten once the socket's signal has returned.
        auto closed = [this] {
            closed_ = true;
            QMetaObject::invokeMethod(&server_, &BlockServer::ForgetClosedClients, Qt::QueuedConnection);
        };
        QObject::connect(socket_, &QTcpSocket::errorOccurred, &server_, closed);
        QObject::connect(socket_, &QTcpSocket::disconnected, &server_, closed);
    }

    // Disconnecting before abort keeps the disconnected or error signal that abort may raise from
    // reaching the closed lambda, whose captured this is being destroyed.
    ~Client()
    {
        socket_->disconnect(&server_);
        socket_->abort();
        socket_->deleteLater();
    }

    const QString& Address() const { return address_; }

    bool HasGone() const
    {
        if (closed_ || socket_->state() != QAbstractSocket::ConnectedState) return true;
        // A client that closes and connects again at once: its close can still wait in
        // the event queue behind the new connection, unseen by the socket's state.
        pollfd closed{static_cast<int>(socket_->socketDescriptor()), POLLRDHUP, 0};
        // A zero timeout makes poll only look. POLLRDHUP reports that the peer shut down its
        // writing side, so a client that has closed counts as gone even while bytes it sent are
        // still unread.
        return ::poll(&closed, 1, 0) > 0 && (closed.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    // Adds pieces not yet handed to the socket to what the socket still holds, so a piece waiting
    // out its pause counts against the limit too.
    qint64 BufferedBytes() const { return queuedBytes_ + socket_->bytesToWrite(); }

    // frameBytes is the sum that Send computed once for every client. All pieces of a frame are
    // queued together behind earlier frames, so frames stay in order.
    void Queue(std::initializer_list<Piece> frame, qint64 frameBytes)
    {
        for (const Piece& piece : frame) queue_.push_back(piece);
        queuedBytes_ += frameBytes;
        Pump();
    }

    // Some pieces wait for their pause.
    void Pump()
    {
        // Stops while the timer runs; its timeout calls Pump again, which carries on from the same
        // front piece.
        while (!queue_.empty() && !pauseTimer_.isActive()) {
            Piece& piece = queue_.front();
            // The pause is cleared before returning, so when the timer fires the piece is written
            // rather than paused again. For P3T: the lead-in is written, the block piece starts a
            // 100 ms timer, and the block is written on timeout.
            if (piece.pauseBeforeMs > 0) {
                pauseTimer_.start(piece.pauseBeforeMs);
                piece.pauseBeforeMs = 0;
                return;
            }
            const QByteArray bytes = piece.bytes;
            queuedBytes_ -= bytes.size();
            queue_.pop_front();
            if (server_.writeObserver_) server_.writeObserver_(bytes);
            // A short or failed write only sets the error status; the loop goes on with the next
            // piece.
            if (socket_->write(bytes) != bytes.size()) server_.netStatus_ = kNetError;
            // on the wire now, so that the pause after a lead-in is measured from there
            socket_->flush();
        }
    }

private:
    void Discard()
    {
        // all of it: what stays unread would pile up in the socket's buffer
        char discard[kClientReadBytes];
        // read gives 0 once nothing is buffered and -1 on error, and either one ends the loop.
        while (socket_->read(discard, sizeof discard) > 0) {
        }
        server_.notices_.ShowNetNotice(QStringLiteral("Got Recv"));
    }

    BlockServer& server_;
    QTcpSocket* socket_;
    const QString address_;
    bool closed_ = false;
    std::deque<Piece> queue_;
    qint64 queuedBytes_ = 0;
    QTimer pauseTimer_;
};

BlockServer::BlockServer(UserNotices& notices, QObject* parent) : QObject(parent), notices_(notices) {}

BlockServer::~BlockServer() = default;

// For example, 0 becomes 1 and 100 becomes 64; only connections that arrive later are judged by
// the new limit.
void BlockServer::SetMaxClients(int clients) { maxClients_ = std::clamp(clients, 1, kMaxClients); }

// A failed start clears networkUsable_, which callers read to stop trying; a server that is
// already listening is left alone.
void BlockServer::StartServer(int port)
{
    if (IsListening()) return;
    if (!Listen(QStringLiteral("::"), port)) {
        networkUsable_ = false;
        netStatus_ = kNetError;
        return;
    }
    netStatus_ = kNetListening;
}

bool BlockServer::Listen(const QString& address, int port)
{
    if (IsListening()) return true;
    // The QTcpServer is made once and reused after CloseListener, so its backlog settings and its
    // connection are set only once.
    if (!listener_) {
        listener_ = new QTcpServer(this);
        listener_->setListenBacklogSize(kListenBacklog);
        listener_->setMaxPendingConnections(kListenBacklog);
        connect(listener_, &QTcpServer::newConnection, this, &BlockServer::AcceptClients);
    }
    // "::" maps to Any, so one listener takes both IPv4 and IPv6; any other text must parse as an
    // address.
    const QHostAddress host = address == QLatin1String("::") ? QHostAddress(QHostAddress::Any) : QHostAddress(address);
    // The range is checked before the quint16 cast, so a port outside 0 to 65535 cannot wrap into
    // a valid one; port 0 lets the system choose, which ListeningPort reads back.
    if (host.isNull() || port < 0 || port > 0xFFFF || !listener_->listen(host, static_cast<quint16>(port))) {
        return false;
    }
    // Only a fresh server moves to listening; a status that already shows a client or an error is
    // kept.
    if (netStatus_ == kNetNone) netStatus_ = kNetListening;
    return true;
}

void BlockServer::CloseListener()
{
    if (listener_) listener_->close();
}

bool BlockServer::IsListening() const { return listener_ && listener_->isListening(); }

quint16 BlockServer::ListeningPort() const { return IsListening() ? listener_->serverPort() : 0; }

QString BlockServer::ClientAddress() const { return clients_.empty() ? QString() : clients_.front()->Address(); }

// Every pending connection at each notification, so that a rush is served at once.
void BlockServer::AcceptClients()
{
    // ForgetClosedClients runs before each count, so slots of clients that closed while
    // connections waited are freed first.
    while (QTcpSocket* socket = listener_->nextPendingConnection()) {
        ForgetClosedClients();
        if (static_cast<int>(clients_.size()) >= maxClients_) {
            RejectClient(socket);
            continue;
        }
        clients_.push_back(std::make_unique<Client>(*this, socket));
        netStatus_ = kNetClientConnected;
        // With a single client no notice is shown, because the net status already names the first
        // client's address.
        if (maxClients_ > 1) {
            notices_.ShowNetNotice(QStringLiteral("Client %1 connected (%2 of %3)")
                                       .arg(clients_.back()->Address())
                                       .arg(clients_.size())
                                       .arg(maxClients_));
        }
    }
}

void BlockServer::RejectClient(QTcpSocket* socket)
{
    // The length minus 1 leaves out the literal's terminating NUL.
    socket->write(kTooMany, sizeof kTooMany - 1);
    // closes once the text has been handed to the system
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    // A socket that is already unconnected will not raise disconnected again, so it is scheduled
    // for deletion here.
    if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
    notices_.ShowNetNotice(QStringLiteral("Too many connections, Rejected Connection"));
}

void BlockServer::ForgetClosedClients()
{
    const size_t before = clients_.size();
    for (auto it = clients_.begin(); it != clients_.end();) {
        if ((*it)->HasGone()) {
            if (maxClients_ > 1) notices_.ShowNetNotice(QStringLiteral("Client %1 went").arg((*it)->Address()));
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
    // The status is reset only when this call emptied the list, so a status set while clients
    // remain is not overwritten.
    if (clients_.size() != before && clients_.empty()) netStatus_ = IsListening() ? kNetListening : kNetNone;
}

// The notice reads the backlog before erasing, because erasing destroys the Client and aborts its
// socket.
void BlockServer::DropClient(Client* client)
{
    notices_.ShowNetNotice(QStringLiteral("Client %1 dropped: it stopped reading (%2 bytes waiting)")
                               .arg(client->Address())
                               .arg(client->BufferedBytes()));
    clients_.erase(
        std::find_if(clients_.begin(), clients_.end(), [client](const auto& c) { return c.get() == client; }));
    if (clients_.empty()) netStatus_ = IsListening() ? kNetListening : kNetNone;
}

void BlockServer::SendBlock(const uint8_t* block, int netFormat, bool crcGood)
{
    const QByteArray bytes(reinterpret_cast<const char*>(block), kBlockBytes);
    // The frequency format carries no blocks, KISS carries only CRC-good blocks, and any unknown
    // format is sent as P3T.
    switch (netFormat) {
    case kFrequencyFormat:
        return;
    case kKissFormat:
        if (crcGood) Send({{KissFrame(block, kBlockBytes), 0}}, netFormat);
        return;
    case kFrameFormat:
        Send({{QByteArray(kFrameLeadIn, sizeof kFrameLeadIn) + bytes, 0}}, netFormat);
        return;
    default:
        // Two pieces: the block waits kP3TPauseMs after its lead-in has been written.
        Send({{QByteArray(kP3TLeadIn, sizeof kP3TLeadIn), 0}, {bytes, kP3TPauseMs}}, netFormat);
        return;
    }
}

void BlockServer::SendFrequency(int frequencyHz, int netFormat)
{
    if (netFormat != kFrequencyFormat) return;
    // High byte first: for example, 1000 Hz is 0x03E8, giving 'F', '=', 0x03, 0xE8.
    const char report[] = {'F', '=', static_cast<char>((frequencyHz >> 8) & 0xFF),
                           static_cast<char>(frequencyHz & 0xFF)};
    Send({{QByteArray(report, sizeof report), 0}}, netFormat);
}

// Only the first client's backlog counts here.
qint64 BlockServer::BufferedBytes() const { return clients_.empty() ? 0 : clients_.front()->BufferedBytes(); }

void BlockServer::Send(std::initializer_list<Piece> frame, int netFormat)
{
    // Closed clients are forgotten first, so their full queues neither drop the frame nor count as
    // stalled.
    ForgetClosedClients();
    if (clients_.empty()) return;
    qint64 frameBytes = 0;
    for (const Piece& piece : frame) frameBytes += piece.bytes.size();
    // The single-client server keeps its one client and drops the frame; beside it, a
    // client that far behind would hold the others' memory and is let go.
    const bool keepStalledClient = maxClients_ == 1 && netFormat != kKissFormat;
    std::vector<Client*> stalled;
    bool dropped = false;
    for (const auto& client : clients_) {
        // For example, 16 300 bytes waiting plus a 100-byte frame make 16 400, which passes the 16
        // 384-byte limit, so the frame is not queued for that client.
        if (client->BufferedBytes() + frameBytes <= kClientBufferLimit) {
            netStatus_ = kNetBlockSent;
            client->Queue(frame, frameBytes);
        } else if (keepStalledClient) {
            dropped = true;
        } else {
            stalled.push_back(client.get());
        }
    }
    if (dropped) netStatus_ = kNetError;
    // Drops wait until after the loop, because DropClient erases from clients_, which the loop
    // walks.
    for (Client* client : stalled) DropClient(client);
}

QByteArray KissFrame(const uint8_t* bytes, int count)
{
    QByteArray frame;
    // Leaves room for the two FENDs, the command byte and one escape per eight data bytes; data
    // dense with FEND or FESC still grows the array past this.
    frame.reserve(count + count / 8 + 4);
    frame.append(kFend);
    frame.append('\0'); // a data frame on port 0
    for (int i = 0; i < count; ++i) {
        const char c = static_cast<char>(bytes[i]);
        if (c == kFend) {
            frame.append(kFesc).append(kTfend);
        } else if (c == kFesc) {
            frame.append(kFesc).append(kTfesc);
        } else {
            frame.append(c);
        }
    }
    frame.append(kFend);
    return frame;
}

// Unknown codes, kNetNone among them, give an empty text.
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
