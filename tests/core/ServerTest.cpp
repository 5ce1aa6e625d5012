#include "BlockServer.h"
#include "CoreTestSupport.h"
#include "TelvarDoc.h"
#include "TestSupport.h"
#include "moravel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

using namespace coretest;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

const QByteArray kP3TLeadIn("\x2F\x8F\x6E\x4D\x28\x86\x75\x60", 8);
const QByteArray kFrameLeadIn("\x39\x15\xED\x30", 4);

// Runs the event loop until done() holds or the time is up; the time only ends a test
// that would otherwise hang, so it is far beyond what a busy machine needs.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void RunEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray Bytes(const Block& block) { return QByteArray(reinterpret_cast<const char*>(block.data()), 514); }

// A good mailbox block that carries its number in bytes 1 to 4.
Block SequencedBlock(int sequence)
{
    static const Block base = MakeBlock('K', 0);
    Block block = base;
    for (int i = 0; i < 4; ++i) block[1 + i] = static_cast<uint8_t>(sequence >> (8 * i));
    const uint16_t crc = mvBlockCrc(block.data(), 512);
    block[512] = static_cast<uint8_t>(crc >> 8);
    block[513] = static_cast<uint8_t>(crc);
    return block;
}

// The number of a frame-format frame of such a block; -1 when it has no lead-in.
int SequenceOf(const QByteArray& frame)
{
    if (!frame.startsWith(kFrameLeadIn)) return -1;
    int sequence = 0;
    for (int i = 0; i < 4; ++i) sequence |= static_cast<uint8_t>(frame[4 + 1 + i]) << (8 * i);
    return sequence;
}

// A client on the same event loop that keeps what it receives.
class TestClient {
public:
    explicit TestClient(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool WaitForBytes(int count)
    {
        return WaitUntil([&] { return received.size() >= count; });
    }

    QTcpSocket socket;
    QByteArray received;
};

// A plain socket, for a client that never reads or that resets its connection.
int ConnectRaw(quint16 port, int receiveBufferBytes = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBufferBytes > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void CloseRaw(int fd, bool reset)
{
    if (reset) {
        const linger abortive{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    ::close(fd);
}

// What a plain socket holds now, without waiting.
QByteArray ReadAvailable(int fd)
{
    QByteArray all;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) all.append(buffer, static_cast<int>(n));
    return all;
}

// Everything a plain socket can read once the server holds nothing more for it and
// nothing more has come for quietMs; a busy machine only makes this take longer.
QByteArray DrainRaw(int fd, const BlockServer& server, int quietMs = 500)
{
    QByteArray all;
    QElapsedTimer quiet;
    quiet.start();
    while (server.BufferedBytes() > 0 || quiet.elapsed() < quietMs) {
        const QByteArray more = ReadAvailable(fd);
        if (!more.isEmpty()) {
            all += more;
            quiet.restart();
        } else {
            RunEventLoopFor(2);
        }
    }
    return all;
}

struct ServerFixture {
    TempDir dir;
    RecordingNotices notices;
    CTelvarDoc doc{&notices};
    quint16 port = 0;

    ServerFixture()
    {
        doc.SetDateSource([] { return QDate(2001, 6, 16); });
        doc.Settings().TelemPath = QString::fromStdString(dir.Path()) + '/';
        doc.Settings().LogRaw = true;
        doc.Settings().ServerPort = 0; // any free port
        doc.ApplyServerEnabled(true);
        port = doc.Server().ListeningPort();
    }
    bool WaitForClient(bool connected = true)
    {
        return WaitUntil([&] { return doc.IsClientConnected() == connected; });
    }
};

} // namespace

TEST(Server, BlocksGoOutWholeWithTheirLeadInAndAsReceived)
{
    ServerFixture f;
    ASSERT_NE(f.port, 0);
    EXPECT_EQ(f.doc.NetStatus(), BlockServer::kNetListening);
    TestClient client(f.port);
    ASSERT_TRUE(f.WaitForClient());
    EXPECT_EQ(f.doc.NetStatus(), BlockServer::kNetClientConnected);
    EXPECT_EQ(NetStatusText(f.doc.NetStatus(), f.doc.ClientAddress()), "Client 127.0.0.1");

    // frame format: one piece of 518 bytes; a bad block goes out unmarked
    f.doc.Settings().ServerDataFormat = BlockServer::kFrameFormat;
    const Block bad = MakeBlock('A', 1, false);
    f.doc.TakeBlock(bad.data(), false);
    EXPECT_EQ(f.doc.NetStatus(), BlockServer::kNetBlockSent);
    ASSERT_TRUE(client.WaitForBytes(518));
    EXPECT_EQ(client.received, kFrameLeadIn + Bytes(bad));
    EXPECT_EQ(ReadFileBytes(f.dir.File("T010616@CallNotSet.raw")).at(0), 0xC1) << "while the log marks it";

    // P3T format: lead-in, 100 ms, block; the program does not wait meanwhile. The
    // pause is measured where it is made: on a busy machine arrivals can bunch up.
    client.received.clear();
    struct Write {
        qint64 atNs;
        QByteArray bytes;
    };
    std::vector<Write> writes;
    QElapsedTimer sender;
    sender.start();
    f.doc.Server().SetWriteObserver([&](const QByteArray& piece) { writes.push_back({sender.nsecsElapsed(), piece}); });
    f.doc.Settings().ServerDataFormat = BlockServer::kP3TFormat;
    const Block first = MakeBlock('A', 2), second = MakeBlock('E', 3);
    f.doc.TakeBlock(first.data(), true);
    f.doc.TakeBlock(second.data(), true);
    ASSERT_EQ(writes.size(), 1u) << "both intakes returned with only the first lead-in written";
    EXPECT_EQ(f.doc.Server().BufferedBytes(), 2 * 522 - 8);
    ASSERT_TRUE(client.WaitForBytes(2 * 522));
    EXPECT_EQ(client.received, kP3TLeadIn + Bytes(first) + kP3TLeadIn + Bytes(second));
    ASSERT_EQ(writes.size(), 4u);
    for (int frame : {0, 2}) {
        EXPECT_EQ(writes[frame].bytes, kP3TLeadIn);
        EXPECT_GE(writes[frame + 1].atNs - writes[frame].atNs, BlockServer::kP3TPauseMs * 1000000LL)
            << "frame " << frame / 2;
    }
    f.doc.Server().SetWriteObserver(nullptr);

    // replay serves nothing
    client.received.clear();
    f.doc.Settings().InputSource = TelvarSettings::kDataFile;
    f.doc.TakeBlock(first.data(), true);
    RunEventLoopFor(300);
    EXPECT_TRUE(client.received.isEmpty());
}

TEST(Server, FrequencyReportsCarryTheFrequencyOnlyWhileOnTheSignal)
{
    ServerFixture f;
    TestClient client(f.port);
    ASSERT_TRUE(f.WaitForClient());

    f.doc.Settings().ServerDataFormat = BlockServer::kFrameFormat;
    f.doc.SetReceiveState(ReceiveState::kReadingBlock);
    f.doc.ReportReceiveFrequency(1600); // not in this format

    f.doc.Settings().ServerDataFormat = BlockServer::kFrequencyFormat;
    f.doc.ReportReceiveFrequency(1600);
    f.doc.SetReceiveState(ReceiveState::kLookingForSignal);
    f.doc.ReportReceiveFrequency(1600);
    f.doc.SetReceiveState(ReceiveState::kSearchingForSync);
    f.doc.ReportReceiveFrequency(2345);
    f.doc.TakeBlock(MakeBlock('A', 1).data(), true); // no blocks in this format
    ASSERT_TRUE(client.WaitForBytes(12));
    RunEventLoopFor(200);
    EXPECT_EQ(client.received, QByteArray("\x46\x3D\x06\x40\x46\x3D\x00\x00\x46\x3D\x09\x29", 12));
}

TEST(Server, ASecondClientIsToldAndClosedWhileTheFirstKeepsItsPlace)
{
    ServerFixture f;
    TestClient first(f.port);
    ASSERT_TRUE(f.WaitForClient());

    TestClient second(f.port);
    ASSERT_TRUE(WaitUntil([&] { return second.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(second.received, "Too many connections");
    EXPECT_EQ(f.notices.netNotices, QStringList{"Too many connections, Rejected Connection"});

    // what the client sends is read and thrown away, with a notice that does not wait
    first.socket.write(QByteArray(5000, 'x'));
    ASSERT_TRUE(WaitUntil([&] { return f.notices.netNotices.contains("Got Recv"); }));
    EXPECT_TRUE(f.notices.errors.isEmpty());

    f.doc.Settings().ServerDataFormat = BlockServer::kFrameFormat;
    const Block block = MakeBlock('K', 4);
    f.doc.TakeBlock(block.data(), true);
    ASSERT_TRUE(first.WaitForBytes(518));
    EXPECT_EQ(first.received, kFrameLeadIn + Bytes(block));
    EXPECT_EQ(f.doc.ClientAddress(), "127.0.0.1");
}

TEST(Server, ACloseOrAResetReturnsToListeningForTheNextClient)
{
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "close");
        ServerFixture f;
        const int fd = ConnectRaw(f.port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(f.WaitForClient());
        CloseRaw(fd, reset);
        ASSERT_TRUE(f.WaitForClient(false));
        EXPECT_EQ(f.doc.NetStatus(), BlockServer::kNetListening);
        EXPECT_EQ(NetStatusText(f.doc.NetStatus(), f.doc.ClientAddress()), "Net Listening");

        TestClient next(f.port);
        ASSERT_TRUE(f.WaitForClient());
        f.doc.Settings().ServerDataFormat = BlockServer::kFrameFormat;
        f.doc.TakeBlock(MakeBlock('A', 5).data(), true);
        EXPECT_TRUE(next.WaitForBytes(518));
        EXPECT_TRUE(f.notices.netNotices.isEmpty()) << "the next client is not refused";
    }
}

TEST(Server, AClientThatClosesAndConnectsAgainAtOnceIsServed)
{
    ServerFixture f;
    f.doc.Settings().ServerDataFormat = BlockServer::kFrameFormat;
    f.doc.Settings().LogRaw = false;
    int fd = ConnectRaw(f.port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(f.WaitForClient());
    for (int cycle = 0; cycle < 40; ++cycle) {
        SCOPED_TRACE(cycle);
        CloseRaw(fd, cycle % 2 == 1);
        fd = ConnectRaw(f.port); // before the server has seen the close
        ASSERT_GE(fd, 0);
        // Blocks go to whichever client the server holds, until the new one has either
        // been refused or received one.
        const Block block = SequencedBlock(cycle);
        QByteArray received;
        ASSERT_TRUE(WaitUntil([&] {
            if (f.doc.IsClientConnected()) f.doc.TakeBlock(block.data(), true);
            received += ReadAvailable(fd);
            return received.size() >= 518 || !f.notices.netNotices.isEmpty();
        }));
        ASSERT_TRUE(f.notices.netNotices.isEmpty()) << "refused: " << received.toStdString();
        EXPECT_TRUE(received.startsWith(kFrameLeadIn + Bytes(block)));
    }
    ::close(fd);
}

TEST(Server, APortInUseIsANetErrorForTheRestOfTheRun)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
    RecordingNotices notices;
    CTelvarDoc doc(&notices);
    doc.Settings().ServerPort = other.serverPort();
    doc.ApplyServerEnabled(true);
    EXPECT_EQ(doc.NetStatus(), BlockServer::kNetError);
    EXPECT_EQ(NetStatusText(doc.NetStatus(), doc.ClientAddress()), "Net Error");
    EXPECT_FALSE(doc.NetworkUsable());

    other.close();
    doc.ApplyServerEnabled(false);
    doc.ApplyServerEnabled(true);
    EXPECT_FALSE(doc.Server().IsListening());
    EXPECT_EQ(doc.NetStatus(), BlockServer::kNetError);
}

TEST(Server, SwitchingTheServerOffAndOnKeepsTheRunningListenerAndClient)
{
    ServerFixture f;
    TestClient client(f.port);
    ASSERT_TRUE(f.WaitForClient());
    f.doc.Settings().ServerPort = f.port + 1; // read only when a listener is made
    f.doc.ApplyServerEnabled(false);
    f.doc.ApplyServerEnabled(true);
    EXPECT_EQ(f.doc.Server().ListeningPort(), f.port);
    EXPECT_TRUE(f.doc.NetworkUsable());
    EXPECT_TRUE(f.doc.IsClientConnected());
    EXPECT_EQ(f.doc.NetStatus(), BlockServer::kNetClientConnected);
}

TEST(Server, StartsWithTheDocumentWhenEnabledAndStopsListeningBeforeTheSave)
{
    TempDir dir;
    QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
    TelvarSettings stored;
    stored.ServerPort = 0;
    ASSERT_TRUE(stored.Save(store));
    {
        CTelvarDoc doc;
        doc.OnNewDocument(store);
        EXPECT_FALSE(doc.Server().IsListening());
        EXPECT_EQ(doc.NetStatus(), BlockServer::kNetNone);
    }

    stored.ServerEnabled = true;
    ASSERT_TRUE(stored.Save(store));
    auto doc = std::make_unique<CTelvarDoc>();
    doc->OnNewDocument(store);
    ASSERT_TRUE(doc->Server().IsListening());
    const quint16 port = doc->Server().ListeningPort();
    TestClient client(port);
    ASSERT_TRUE(WaitUntil([&] { return doc->IsClientConnected(); }));

    ASSERT_TRUE(doc->OnCloseDocument(store));
    EXPECT_EQ(ConnectRaw(port), -1) << "nobody listens any more";
    EXPECT_EQ(errno, ECONNREFUSED);
    EXPECT_TRUE(client.socket.state() == QAbstractSocket::ConnectedState) << "the client goes with the document";
    doc.reset();
    EXPECT_TRUE(WaitUntil([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));
}

TEST(Server, ManyClientsComeAndGoAndOneThatNeverReadsCostsBoundedMemory)
{
    ServerFixture f;
    for (int cycle = 0; cycle < 200; ++cycle) {
        const int fd = ConnectRaw(f.port);
        ASSERT_GE(fd, 0) << "cycle " << cycle;
        ASSERT_TRUE(f.WaitForClient()) << "cycle " << cycle;
        CloseRaw(fd, cycle % 2 == 1);
        ASSERT_TRUE(f.WaitForClient(false)) << "cycle " << cycle;
    }
    EXPECT_TRUE(f.notices.netNotices.isEmpty());

    const int stalled = ConnectRaw(f.port, 4096);
    ASSERT_TRUE(f.WaitForClient());
    f.doc.Settings().ServerDataFormat = BlockServer::kFrameFormat;
    f.doc.Settings().LogRaw = false;
    BlockServer& server = f.doc.Server();

    // The system's socket buffers take a few MB before they push back; after that
    // the program holds what waits, up to its limit, and drops whole frames beyond it.
    int sent = 0;
    auto sendOne = [&] {
        f.doc.TakeBlock(SequencedBlock(sent++).data(), true);
        if (sent % 100 == 0) RunEventLoopFor(1);
        return server.BufferedBytes() <= BlockServer::kClientBufferLimit;
    };
    while (f.doc.NetStatus() != BlockServer::kNetError && sent < 100000) ASSERT_TRUE(sendOne()) << "frame " << sent;
    ASSERT_EQ(f.doc.NetStatus(), BlockServer::kNetError) << "nothing dropped after " << sent << " frames";
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(sendOne()) << "frame " << sent;

    // What reaches the client is whole frames in order, only some missing; once it
    // reads again, new blocks go out as before.
    const QByteArray stream = DrainRaw(stalled, server);
    EXPECT_EQ(server.BufferedBytes(), 0);
    f.doc.TakeBlock(SequencedBlock(sent).data(), true);
    EXPECT_EQ(f.doc.NetStatus(), BlockServer::kNetBlockSent);
    const QByteArray last = DrainRaw(stalled, server, 200);
    ::close(stalled);

    ASSERT_EQ(stream.size() % 518, 0);
    ASSERT_LT(stream.size() / 518, sent);
    int lastSequence = -1;
    for (int at = 0; at < stream.size(); at += 518) {
        const int sequence = SequenceOf(stream.mid(at, 518));
        ASSERT_GT(sequence, lastSequence) << "frame at " << at;
        ASSERT_EQ(stream.mid(at, 518), kFrameLeadIn + Bytes(SequencedBlock(sequence))) << "frame at " << at;
        lastSequence = sequence;
    }
    EXPECT_EQ(last, kFrameLeadIn + Bytes(SequencedBlock(sent)));
}

TEST(KissServer, AFrameEscapesItsDelimiters)
{
    const uint8_t bytes[] = {0x01, 0xC0, 0xDB, 0xDC, 0xDD, 0x02};
    EXPECT_EQ(KissFrame(bytes, sizeof bytes), QByteArray("\xC0\x00\x01\xDB\xDC\xDB\xDD\xDC\xDD\x02\xC0", 11));
}

TEST(KissServer, EveryClientGetsEachGoodBlockAndTheOneBeyondTheLimitIsRefused)
{
    ServerFixture f;
    f.doc.Server().SetMaxClients(2);
    f.doc.Settings().ServerDataFormat = TelvarSettings::kKissServerFormat;
    TestClient first(f.port), second(f.port);
    ASSERT_TRUE(WaitUntil([&] { return f.doc.Server().ClientCount() == 2; }));
    TestClient third(f.port);
    ASSERT_TRUE(third.WaitForBytes(20));
    EXPECT_EQ(third.received, QByteArray("Too many connections"));

    Block withDelimiters = SequencedBlock(0xDBC0);
    const uint16_t crc = mvBlockCrc(withDelimiters.data(), 512);
    withDelimiters[512] = static_cast<uint8_t>(crc >> 8);
    withDelimiters[513] = static_cast<uint8_t>(crc);
    f.doc.TakeBlock(SequencedBlock(1).data(), true);
    f.doc.TakeBlock(MakeBlock('A', 2, false).data(), true); // a bad CRC goes to no KISS client
    f.doc.TakeBlock(SequencedBlock(3).data(), false);       // nor one the detector found bad
    f.doc.TakeBlock(withDelimiters.data(), true);
    const QByteArray expected = KissFrame(SequencedBlock(1).data(), 514) + KissFrame(withDelimiters.data(), 514);
    for (TestClient* client : {&first, &second}) {
        ASSERT_TRUE(client->WaitForBytes(expected.size()));
        RunEventLoopFor(50);
        EXPECT_EQ(client->received, expected);
    }
}

TEST(KissServer, AClientThatNeverReadsIsDroppedWithoutHoldingUpTheOthers)
{
    ServerFixture f;
    f.doc.Server().SetMaxClients(3);
    f.doc.Settings().ServerDataFormat = TelvarSettings::kKissServerFormat;
    f.doc.Settings().LogRaw = false;
    const int stalled = ConnectRaw(f.port, 4096);
    ASSERT_GE(stalled, 0);
    TestClient reader(f.port);
    ASSERT_TRUE(WaitUntil([&] { return f.doc.Server().ClientCount() == 2; }));

    // Far more than the system's buffers and the server's limit hold for one client.
    constexpr int kBlocks = 20000;
    for (int i = 0; i < kBlocks; ++i) {
        f.doc.TakeBlock(SequencedBlock(i).data(), true);
        if (i % 50 == 0) RunEventLoopFor(1);
    }
    ASSERT_TRUE(WaitUntil([&] { return f.doc.Server().ClientCount() == 1; })) << "the stalled client is let go";
    EXPECT_TRUE(f.notices.netNotices.join('\n').contains(QStringLiteral("dropped: it stopped reading")))
        << f.notices.netNotices.join('\n').toStdString();
    const QByteArray frame = KissFrame(SequencedBlock(0).data(), 514);
    ASSERT_TRUE(reader.WaitForBytes(kBlocks * frame.size() - 16 * 1024)) << "the reader got about every block";
    RunEventLoopFor(100);
    QByteArray expected;
    for (int i = 0; i < kBlocks; ++i) expected += KissFrame(SequencedBlock(i).data(), 514);
    EXPECT_EQ(reader.received.size(), expected.size());
    EXPECT_TRUE(reader.received == expected) << "every block, in order, none lost";
    ::close(stalled);
}

TEST(KissServer, ARushOfConnectionsIsAcceptedAtOnce)
{
    ServerFixture f;
    f.doc.Server().SetMaxClients(BlockServer::kMaxClients);
    std::vector<int> clients;
    for (int i = 0; i < BlockServer::kMaxClients; ++i) {
        const int fd = ConnectRaw(f.port);
        ASSERT_GE(fd, 0) << i;
        clients.push_back(fd);
    }
    // all were waiting in the backlog: one notification accepts every one
    ASSERT_TRUE(WaitUntil([&] { return f.doc.Server().ClientCount() == BlockServer::kMaxClients; }));
    for (int fd : clients) ::close(fd);
    ASSERT_TRUE(WaitUntil([&] {
        f.doc.TakeBlock(SequencedBlock(0).data(), true); // a send notices the closed ones too
        return f.doc.Server().ClientCount() == 0;
    }));
}
