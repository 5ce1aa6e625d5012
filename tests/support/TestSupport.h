#pragma once

#include "moravel.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Polls done until it holds; false when it still does not after patience, which
// only guards against a hang and is never a limit on how fast something must be.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds patience = std::chrono::seconds(60));

// Runs a shell command; returns its exit status (or -1), output captured in *output.
int RunCommand(const std::string& command, std::string* output = nullptr);

// Starts the program args[0] with the arguments that follow, no shell between, its
// standard output and error written to the files named (made or emptied), in this
// process's environment (with homeFolder as its HOME where one is given); returns its
// process id, or -1 when it could not be started. The caller waits for it.
int SpawnProgram(const std::vector<std::string>& args, const std::string& stdoutPath = "/dev/null",
                 const std::string& stderrPath = "/dev/null", const std::string& homeFolder = std::string());

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

void AppendLe16(std::vector<uint8_t>& out, uint16_t v);
void AppendLe32(std::vector<uint8_t>& out, uint32_t v);
void AppendTag(std::vector<uint8_t>& out, const char tag[4]);

// The bytes of a canonical PCM wave file; sizes can be overridden to build bad files.
struct WaveContent {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 16;
    std::vector<uint8_t> data;
    int64_t dataSizeField = -1;         // -1: the real size
    std::vector<uint8_t> trailingChunk; // appended after the data chunk as it stands
};
std::vector<uint8_t> MakeWaveBytes(const WaveContent& content);

// 16-bit little-endian samples as bytes.
std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples);

// Sends datagrams to a UDP port of this machine.
class UdpSender {
public:
    explicit UdpSender(int port);
    ~UdpSender();
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;
    bool Send(const uint8_t* data, size_t bytes);

private:
    int fd_ = -1;
    int port_;
};

// A UDP port of 127.0.0.1 that the system chose, held by a socket while this lives.
class TakenUdpPort {
public:
    TakenUdpPort();
    ~TakenUdpPort();
    TakenUdpPort(const TakenUdpPort&) = delete;
    TakenUdpPort& operator=(const TakenUdpPort&) = delete;
    int Port() const { return port_; }
    // Lets the port go, for a program the test starts to take.
    void Release();

private:
    int fd_ = -1;
    int port_ = 0;
};

// Sends bytes in datagrams of datagramBytes (the last one shorter), each when
// mayGoOn() says so (for pacing or flow control); false when a send failed.
bool SendInDatagrams(int port, const std::vector<uint8_t>& bytes, size_t datagramBytes,
                     const std::function<bool()>& mayGoOn = {});

// A host window that queues every notification, for tests of the library's threads.
class MessageQueueWindow {
public:
    struct Message {
        unsigned int message;
        intptr_t wParam;
        intptr_t lParam;
        std::chrono::steady_clock::time_point at;
    };

    MessageQueueWindow();
    MvWindow* Window() { return &window_.base; }

    std::vector<Message> Messages() const;
    // The messages of one kind so far, in the order they came.
    std::vector<Message> OfType(unsigned int type) const;
    // Waits until pred(messages) is true or the timeout passes; returns pred's last value.
    bool WaitFor(const std::function<bool(const std::vector<Message>&)>& pred, std::chrono::milliseconds timeout);
    bool WaitForState(int state, std::chrono::milliseconds timeout);
    void Clear();

    // Optional hook run on the poster's thread (e.g. to copy a block at once).
    std::function<void(const Message&)> onPost;

private:
    struct Slot {
        MvWindow base;
        MessageQueueWindow* owner;
    };
    static void PostThunk(MvWindow* window, unsigned int message, intptr_t wParam, intptr_t lParam);

    Slot window_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
};

// A block listener for the DSP objects that posts block-ready to host, as the
// library's controller does.
inline std::function<void(bool)> BlockReadyPoster(MessageQueueWindow& host)
{
    return [window = host.Window()](bool crcGood) { window->post(window, MV_MSG_BLOCK_READY, crcGood ? 1 : 0, 0); };
}

// The messages of one kind, in the order they came.
std::vector<MessageQueueWindow::Message> OfType(const std::vector<MessageQueueWindow::Message>& messages,
                                                unsigned int type);
// The receive state codes, in the order they came.
std::vector<intptr_t> ReceiveStates(const std::vector<MessageQueueWindow::Message>& messages);
// Predicates for WaitFor: a display tick has come; the last word is the stopped state.
bool HasTick(const std::vector<MessageQueueWindow::Message>& messages);
bool Stopped(const std::vector<MessageQueueWindow::Message>& messages);

// fnGetErrorString's text, in a buffer that shows a missing terminator. Inline, so
// that only the tests that use it need the library.
inline std::string LibraryErrorText()
{
    char text[80];
    std::memset(text, 'x', sizeof text);
    fnGetErrorString(text);
    return text;
}

} // namespace testsupport
