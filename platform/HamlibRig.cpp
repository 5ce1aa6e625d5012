#include "CatRig.h"

#include <hamlib/rig.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

void CatRigInterrupt::Interrupt()
{
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
    if (cut_) cut_();
}

bool CatRigInterrupt::Interrupted() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return interrupted_;
}

bool CatRigInterrupt::Hold(std::function<void()> cut)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (interrupted_) return false;
    cut_ = std::move(cut);
    return true;
}

void CatRigInterrupt::Release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    cut_ = nullptr;
}

void CatRigInterrupt::CutAgain()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (interrupted_ && cut_) cut_();
}

namespace {

const char* const kGivenUp = "given up waiting for the radio";

// Hamlib keeps process-wide state (its backend tables, its list of open radios, its
// message buffers) that two threads calling into it at once would race on: one
// call at a time, by whoever holds the turn. A call whose caller gave up on it may
// still be inside Hamlib, holding the turn, when the process ends: never destroyed.
struct HamlibGate {
    std::mutex mutex;
    std::condition_variable freed;
    bool busy = false;                 // a call holds the turn; under mutex
    CatRigInterrupt* holder = nullptr; // its interrupt; under mutex
};

HamlibGate& Gate()
{
    static HamlibGate* gate = new HamlibGate;
    return *gate;
}

// A turn at Hamlib. Whoever waits for one cuts short a call inside Hamlib whose
// caller gave up on it, so that a radio that never finishes its answer cannot keep
// Hamlib from everyone else.
class HamlibTurn {
public:
    enum Patience { kUntilInterrupted, kHoweverLong };

    HamlibTurn(CatRigInterrupt& interrupt, Patience patience)
    {
        HamlibGate& gate = Gate();
        std::unique_lock<std::mutex> lock(gate.mutex);
        while (gate.busy) {
            if (gate.holder) gate.holder->CutAgain();
            if (patience == kUntilInterrupted && interrupt.Interrupted()) return;
            gate.freed.wait_for(lock, std::chrono::milliseconds(100));
        }
        gate.busy = true;
        gate.holder = &interrupt;
        held_ = true;
    }
    ~HamlibTurn()
    {
        if (!held_) return;
        HamlibGate& gate = Gate();
        {
            std::lock_guard<std::mutex> lock(gate.mutex);
            gate.busy = false;
            gate.holder = nullptr;
        }
        gate.freed.notify_all();
    }
    HamlibTurn(const HamlibTurn&) = delete;
    HamlibTurn& operator=(const HamlibTurn&) = delete;

    bool Held() const { return held_; }

private:
    bool held_ = false;
};

// The first error Hamlib reported during the present call on this thread.
thread_local std::string t_hamlibError;

std::string Trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

int KeepFirstError(enum rig_debug_level_e level, rig_ptr_t, const char* format, va_list args)
{
    if (level > RIG_DEBUG_ERR || !t_hamlibError.empty()) return 0;
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    t_hamlibError = Trimmed(text);
    return 0;
}

CatPortKind PortKind(int portType)
{
    switch (portType) {
    case RIG_PORT_NONE:
        return CatPortKind::None;
    case RIG_PORT_SERIAL:
        return CatPortKind::Serial;
    case RIG_PORT_NETWORK:
    case RIG_PORT_UDP_NETWORK:
        return CatPortKind::Network;
    default:
        return CatPortKind::Other;
    }
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Every model, sorted by maker and name; with the turn held.
std::vector<CatRigModel> ListModels()
{
    std::vector<CatRigModel> list;
    const auto add = [](const rig_caps* caps, rig_ptr_t data) {
        CatRigModel m;
        m.model = static_cast<int>(caps->rig_model);
        m.maker = caps->mfg_name ? caps->mfg_name : "";
        m.name = caps->model_name ? caps->model_name : "";
        m.port = PortKind(caps->port_type);
        static_cast<std::vector<CatRigModel>*>(data)->push_back(m);
        return 1; // go on
    };
    rig_list_foreach(add, &list);
    std::sort(list.begin(), list.end(), [](const CatRigModel& a, const CatRigModel& b) {
        const std::string am = Lower(a.maker), bm = Lower(b.maker);
        if (am != bm) return am < bm;
        const std::string an = Lower(a.name), bn = Lower(b.name);
        if (an != bn) return an < bn;
        return a.model < b.model;
    });
    return list;
}

// Hamlib's models, read when Hamlib is first used; never destroyed, like the gate.
std::vector<CatRigModel>& Models()
{
    static auto* models = new std::vector<CatRigModel>;
    return *models;
}

void StartHamlib()
{
    static std::once_flag once;
    std::call_once(once, [] {
        CatRigInterrupt never;
        HamlibTurn turn(never, HamlibTurn::kHoweverLong);
        // Hamlib's messages become the reasons this program gives, never lines on stderr.
        rig_set_debug_callback(KeepFirstError, nullptr);
        rig_set_debug(RIG_DEBUG_ERR);
        rig_load_all_backends();
        Models() = ListModels();
    });
}

const CatRigModel* FindModel(int model)
{
    for (const CatRigModel& m : HamlibRigModels()) {
        if (m.model == model) return &m;
    }
    return nullptr;
}

std::string Reason(int code)
{
    std::string text = Trimmed(rigerror2(code));
    if (!t_hamlibError.empty()) text += ": " + t_hamlibError;
    return text;
}

// Host and port of "host:port" or "[address]:port"; false without an explicit port.
bool SplitHostPort(const std::string& text, std::string* host, std::string* port)
{
    size_t colon;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        *host = text.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string::npos || text.find(':') != colon) return false;
        *host = text.substr(0, colon);
    }
    *port = text.substr(colon + 1);
    if (host->empty()) *host = "localhost";
    return !port->empty();
}

// One connect attempt, given up after timeoutMs.
bool ConnectWithin(const addrinfo& address, int timeoutMs, std::string* reason)
{
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    bool connected = connect(fd, address.ai_addr, address.ai_addrlen) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = poll(&p, 1, timeoutMs);
        int error = 0;
        socklen_t length = sizeof error;
        if (ready == 0) {
            *reason = "no answer within " + std::to_string(timeoutMs) + " ms";
        } else if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            *reason = std::strerror(errno);
        } else if (error != 0) {
            *reason = std::strerror(error);
        } else {
            connected = true;
        }
    } else if (!connected) {
        *reason = std::strerror(errno);
    }
    close(fd);
    return connected;
}

// Hamlib connects without a time-out of its own, so the host is tried here first.
bool CanReach(const std::string& hostPort, int timeoutMs, std::string* reason)
{
    std::string host, port;
    if (!SplitHostPort(hostPort, &host, &port)) return true; // Hamlib's default port: left to Hamlib
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const int found = getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses);
    if (found != 0) {
        *reason = gai_strerror(found);
        return false;
    }
    bool reached = false;
    for (const addrinfo* a = addresses; a && !reached; a = a->ai_next) reached = ConnectWithin(*a, timeoutMs, reason);
    freeaddrinfo(addresses);
    return reached;
}

bool SetConf(RIG* rig, const char* name, const std::string& value)
{
    return rig_set_conf(rig, rig_token_lookup(rig, name), value.c_str()) == RIG_OK;
}

// The port of a network radio as the user gave it; 0 when none was given (Hamlib's
// default) or it is a service's name.
int GivenPort(const std::string& hostPort)
{
    std::string host, port;
    if (!SplitHostPort(hostPort, &host, &port)) return 0;
    char* end = nullptr;
    const long number = std::strtol(port.c_str(), &end, 10);
    return *end == '\0' && number > 0 && number <= 65535 ? static_cast<int>(number) : 0;
}

int PeerPort(const sockaddr_storage& peer)
{
    if (peer.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
    if (peer.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
    return -1;
}

// Shuts the connection of a network radio whose call is inside Hamlib, so that the
// call's next read or write fails at once: Hamlib has no way to cancel a call. Its
// descriptor is read as Hamlib left it, and shut only when it is still a socket
// connected to the radio's port (port 0: any).
void ShutRadioConnection(RIG* rig, int port)
{
    const int fd = __atomic_load_n(&rig->state.rigport.fd, __ATOMIC_RELAXED);
    if (fd < 0) return;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return;
    if (port != 0 && PeerPort(peer) != port) return;
    shutdown(fd, SHUT_RDWR);
}

// The largest frequency taken from a radio: far above any radio, far below where
// whole hertz stop fitting in 64 bits.
constexpr double kLargestReadableHz = 1e15;

int64_t WholeHz(double hz) { return std::llround(std::min(std::max(hz, 0.0), kLargestReadableHz)); }

// The bands the radio receives, as Hamlib has them once the radio is open (a
// rigctld's are its radio's).
std::vector<CatFrequencyRange> ReceiveRanges(const RIG* rig)
{
    std::vector<CatFrequencyRange> ranges;
    for (const freq_range_t& r : rig->state.rx_range_list) {
        if (RIG_IS_FRNG_END(r)) break;
        if (!std::isfinite(r.startf) || !std::isfinite(r.endf) || r.endf < r.startf) continue;
        ranges.push_back({WholeHz(r.startf), WholeHz(r.endf)});
    }
    return ranges;
}

class HamlibRig final : public CatRig {
public:
    // cut: shuts the radio's connection while a call is inside Hamlib.
    HamlibRig(RIG* rig, CatRigInterrupt& interrupt, std::function<void()> cut, std::vector<CatFrequencyRange> ranges)
        : rig_(rig),
          interrupt_(interrupt),
          cut_(std::move(cut)),
          ranges_(std::move(ranges))
    {
    }
    ~HamlibRig() override
    {
        // The radio is closed however long Hamlib takes, on the thread that owns it.
        // One given up on is cut first: closing it must not hang on its answers.
        HamlibTurn turn(interrupt_, HamlibTurn::kHoweverLong);
        if (!interrupt_.Hold(cut_)) cut_();
        rig_close(rig_);
        interrupt_.Release();
        rig_cleanup(rig_);
    }
    HamlibRig(const HamlibRig&) = delete;
    HamlibRig& operator=(const HamlibRig&) = delete;

    bool ReadFrequency(int64_t* hz, std::string* error) override
    {
        freq_t frequency = 0;
        if (!Exchange([&] { return rig_get_freq(rig_, RIG_VFO_CURR, &frequency); }, error)) return false;
        if (!std::isfinite(frequency) || frequency < 1.0) {
            *error = "the radio reported no frequency";
            return false;
        }
        if (frequency > kLargestReadableHz) {
            char text[80];
            std::snprintf(text, sizeof text, "the radio reported %g Hz, which no radio tunes", frequency);
            *error = text;
            return false;
        }
        *hz = std::llround(frequency);
        return true;
    }

    bool SetFrequency(int64_t hz, std::string* error) override
    {
        return Exchange([&] { return rig_set_freq(rig_, RIG_VFO_CURR, static_cast<freq_t>(hz)); }, error);
    }

    std::vector<CatFrequencyRange> Ranges() const override { return ranges_; }

private:
    // One call into Hamlib for this radio, cut short when the radio is interrupted.
    template <typename Call>
    bool Exchange(Call call, std::string* error)
    {
        HamlibTurn turn(interrupt_, HamlibTurn::kUntilInterrupted);
        if (!turn.Held() || !interrupt_.Hold(cut_)) {
            *error = kGivenUp;
            return false;
        }
        t_hamlibError.clear();
        const int result = call();
        interrupt_.Release();
        if (result != RIG_OK) {
            *error = Reason(result);
            return false;
        }
        return true;
    }

    RIG* rig_;
    CatRigInterrupt& interrupt_;
    const std::function<void()> cut_;
    const std::vector<CatFrequencyRange> ranges_;
};

} // namespace

std::unique_ptr<CatRig> OpenHamlibRig(const CatRigSettings& settings, CatRigInterrupt& interrupt, std::string* error)
{
    const CatRigModel* model = settings.model > 0 ? FindModel(settings.model) : nullptr;
    if (!model) {
        *error = "Hamlib has no rig model " + std::to_string(settings.model);
        return nullptr;
    }
    const bool network = model->port == CatPortKind::Network;
    // Hamlib connects without a time-out of its own: the host is tried here first.
    if (network && !CanReach(settings.port, settings.timeoutMs, error)) return nullptr;

    HamlibTurn turn(interrupt, HamlibTurn::kUntilInterrupted);
    if (!turn.Held()) {
        *error = kGivenUp;
        return nullptr;
    }
    t_hamlibError.clear();
    RIG* rig = rig_init(static_cast<rig_model_t>(settings.model));
    if (!rig) {
        *error = "Hamlib has no rig model " + std::to_string(settings.model);
        return nullptr;
    }
    const auto giveUp = [&](const std::string& reason) {
        *error = reason;
        rig_cleanup(rig);
        return nullptr;
    };

    const int portType = rig->caps->port_type;
    if (portType != RIG_PORT_NONE && !settings.port.empty() && !SetConf(rig, "rig_pathname", settings.port)) {
        return giveUp("Hamlib does not take the port " + settings.port);
    }
    if (settings.serialSpeed > 0 && portType == RIG_PORT_SERIAL &&
        !SetConf(rig, "serial_speed", std::to_string(settings.serialSpeed))) {
        return giveUp("Hamlib does not take the speed " + std::to_string(settings.serialSpeed));
    }
    SetConf(rig, "timeout", std::to_string(settings.timeoutMs));
    SetConf(rig, "retry", "0");
    // what is read is what the radio says now, and every set reaches it
    rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);

    // A serial port cannot be cut: its exchanges end at their time-outs.
    const int port = GivenPort(settings.port);
    std::function<void()> cut = [] {};
    if (network) cut = [rig, port] { ShutRadioConnection(rig, port); };
    if (!interrupt.Hold(cut)) return giveUp(kGivenUp);
    const int opened = rig_open(rig);
    interrupt.Release();
    if (opened != RIG_OK) return giveUp(Reason(opened));
    return std::make_unique<HamlibRig>(rig, interrupt, cut, ReceiveRanges(rig));
}

const std::vector<CatRigModel>& HamlibRigModels()
{
    StartHamlib();
    return Models();
}

std::string FormatRadioFrequency(int64_t hz)
{
    // the magnitude unsigned, as the most negative hz has no positive counterpart
    const uint64_t magnitude = hz < 0 ? 0 - static_cast<uint64_t>(hz) : static_cast<uint64_t>(hz);
    char text[48];
    std::snprintf(text, sizeof text, "%s%llu.%06llu MHz", hz < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 1000000),
                  static_cast<unsigned long long>(magnitude % 1000000));
    return text;
}

std::string DescribeCatRig(const CatRigSettings& settings)
{
    const CatRigModel* model = FindModel(settings.model);
    const bool noPort = model && model->port == CatPortKind::None;
    return settings.port.empty() || noPort ? "Hamlib rig model " + std::to_string(settings.model) : settings.port;
}
