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

class QTcpServer;
class QTcpSocket;

// Serves the telemetry to one TCP client on the user-interface thread: every block
// with the P3T lead-in (and its 100 ms pause) or the frame lead-in, or a frequency
// report per display tick. Whatever the client sends is read and thrown away.
// Frames go out through one queue, so none is ever torn or interleaved with another.
class BlockServer : public QObject, public BlockSink {
    Q_OBJECT

public:
    // The net status code the view shows.
    enum NetStatus { kNetNone = 0, kNetListening = 1, kNetClientConnected = 2, kNetBlockSent = 3, kNetError = 4 };
    enum NetFormat { kP3TFormat = 0, kFrameFormat = 1, kFrequencyFormat = 2 };

    static constexpr int kP3TPauseMs = 100;
    // About 30 blocks, on top of what the system's socket buffers already hold for
    // the client (on Linux a few MB, thousands of blocks).
    static constexpr qint64 kClientBufferLimit = 16 * 1024;

    explicit BlockServer(UserNotices& notices, QObject* parent = nullptr);
    ~BlockServer() override;

    // False once a start has failed: no further start is tried in this run.
    bool NetworkUsable() const { return networkUsable_; }
    // Listens on all local addresses; a listener already running is kept as it is.
    void StartServer(int port);
    void CloseListener();
    bool IsListening() const;
    quint16 ListeningPort() const;

    bool HasClient() const override { return client_ != nullptr; }
    void SendBlock(const uint8_t* block, int netFormat) override;
    // 'F', '=', then the frequency in Hz, high byte first; only in the frequency format.
    void SendFrequency(int frequencyHz, int netFormat);

    int NetStatus() const { return netStatus_; }
    // The view turns "block sent" back into "client connected" once it has shown it.
    void SetNetStatus(int status) { netStatus_ = status; }
    QString ClientAddress() const { return clientAddress_; }

    // What waits for the client, here and in the socket. A frame that would take it
    // past the limit is dropped whole and the status shows the error.
    qint64 BufferedBytes() const;

    // Called with each piece as it is handed to the client's socket, so that a test can
    // see the pacing where it is made rather than where it arrives.
    using WriteObserver = std::function<void(const QByteArray& piece)>;
    void SetWriteObserver(WriteObserver observer) { writeObserver_ = std::move(observer); }

private:
    struct Piece {
        QByteArray bytes;
        int pauseBeforeMs;
    };

    void AcceptClient();
    bool ClientHasGone() const;
    void RejectClient(QTcpSocket* socket);
    void OnClientData();
    void OnClientError(QAbstractSocket::SocketError error);
    void OnClientClosed();
    void Send(std::initializer_list<Piece> frame);
    void Pump();

    UserNotices& notices_;
    QTcpServer* listener_ = nullptr;
    QTcpSocket* client_ = nullptr;
    bool networkUsable_ = true;
    int netStatus_ = kNetNone;
    QString clientAddress_;

    std::deque<Piece> queue_;
    qint64 queuedBytes_ = 0;
    QTimer pauseTimer_;
    WriteObserver writeObserver_;
};

// The view's text for a net status code: "Net Listening", "Client 127.0.0.1", ...
QString NetStatusText(int status, const QString& clientAddress);
