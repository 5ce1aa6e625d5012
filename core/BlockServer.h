#pragma once

#include "BlockSink.h"
#include "UserNotices.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

// Serves the telemetry over TCP on the thread that owns it (the user-interface
// thread, or the station's): every block with the P3T lead-in (and its 100 ms pause)
// or the frame lead-in, a frequency report per display tick, or every good block as a
// KISS frame. One client at a time unless more are allowed; the next is told "Too many
// connections" and closed. Whatever a client sends is read and thrown away. Each
// client's frames go out through its own queue, so none is ever torn or interleaved
// with another, and a client that stops reading never holds up the others.
class BlockServer : public QObject, public BlockSink {
    Q_OBJECT

public:
    // The net status code the view shows.
    enum NetStatus { kNetNone = 0, kNetListening = 1, kNetClientConnected = 2, kNetBlockSent = 3, kNetError = 4 };
    enum NetFormat { kP3TFormat = 0, kFrameFormat = 1, kFrequencyFormat = 2, kKissFormat = 3 };

    static constexpr int kP3TPauseMs = 100;
    // About 30 blocks, on top of what the system's socket buffers already hold for
    // the client (on Linux a few MB, thousands of blocks).
    static constexpr qint64 kClientBufferLimit = 16 * 1024;
    static constexpr int kMaxClients = 64;

    explicit BlockServer(UserNotices& notices, QObject* parent = nullptr);
    ~BlockServer() override;

    // How many clients may be connected at once (1 to kMaxClients); the next one is
    // refused. Clients already connected stay.
    void SetMaxClients(int clients);
    int MaxClients() const { return maxClients_; }

    // False once a start has failed: no further start is tried in this run.
    bool NetworkUsable() const { return networkUsable_; }
    // Listens on all local addresses; a listener already running is kept as it is.
    void StartServer(int port);
    // Listens on one address ("127.0.0.1", "::", ...); false when that failed.
    bool Listen(const QString& address, int port);
    void CloseListener();
    bool IsListening() const;
    quint16 ListeningPort() const;

    bool HasClient() const override { return !clients_.empty(); }
    int ClientCount() const { return static_cast<int>(clients_.size()); }
    // Sends a block to every client in the net format; a KISS client gets only good blocks.
    void SendBlock(const uint8_t* block, int netFormat, bool crcGood) override;
    // 'F', '=', then the frequency in Hz, high byte first; only in the frequency format.
    void SendFrequency(int frequencyHz, int netFormat);

    int NetStatus() const { return netStatus_; }
    // The view turns "block sent" back into "client connected" once it has shown it.
    void SetNetStatus(int status) { netStatus_ = status; }
    // The first client's address.
    QString ClientAddress() const;

    // What waits for the first client, here and in the socket. With one client and the
    // three original formats, a frame that would take it past the limit is dropped whole and
    // the status shows the error; otherwise a client that far behind is dropped.
    qint64 BufferedBytes() const;

    // Called with each piece as it is handed to a client's socket, so that a test can
    // see the pacing where it is made rather than where it arrives.
    using WriteObserver = std::function<void(const QByteArray& piece)>;
    void SetWriteObserver(WriteObserver observer) { writeObserver_ = std::move(observer); }

private:
    class Client;
    struct Piece {
        QByteArray bytes;
        int pauseBeforeMs;
    };

    void AcceptClients();
    void RejectClient(QTcpSocket* socket);
    void DropClient(Client* client);
    void ForgetClosedClients();
    void Send(std::initializer_list<Piece> frame, int netFormat);

    UserNotices& notices_;
    QTcpServer* listener_ = nullptr;
    std::vector<std::unique_ptr<Client>> clients_;
    int maxClients_ = 1;
    bool networkUsable_ = true;
    int netStatus_ = kNetNone;
    WriteObserver writeObserver_;
};

// A block as one KISS data frame: FEND, command 0, the bytes with FEND and FESC
// escaped, FEND.
QByteArray KissFrame(const uint8_t* bytes, int count);

// The view's text for a net status code: "Net Listening", "Client 127.0.0.1", ...
QString NetStatusText(int status, const QString& clientAddress);
