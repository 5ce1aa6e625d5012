#include "CatRig.h"

#include <hamlib/rig.h>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Hamlib keeps process-wide state (its backend tables, its last messages) that two
// threads calling into it at once would race on: every call holds this. Only the rig
// thread and the dialog's test reading call Hamlib; the model list is read once.
std::mutex g_hamlib;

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

// Every model, sorted by maker and name; with g_hamlib held.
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

// Hamlib's models, read when Hamlib is first used.
std::vector<CatRigModel> g_models;

void StartHamlib()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::lock_guard<std::mutex> lock(g_hamlib);
        // Hamlib's messages become the reasons this program gives, never lines on stderr.
        rig_set_debug_callback(KeepFirstError, nullptr);
        rig_set_debug(RIG_DEBUG_ERR);
        rig_load_all_backends();
        g_models = ListModels();
    });
}

// Hamlib's text for a code and the first thing it reported on the way.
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

class HamlibRig final : public CatRig {
public:
    explicit HamlibRig(RIG* rig) : rig_(rig) {}
    ~HamlibRig() override
    {
        std::lock_guard<std::mutex> lock(g_hamlib);
        rig_close(rig_);
        rig_cleanup(rig_);
    }
    HamlibRig(const HamlibRig&) = delete;
    HamlibRig& operator=(const HamlibRig&) = delete;

    bool ReadFrequency(int64_t* hz, std::string* error) override
    {
        std::lock_guard<std::mutex> lock(g_hamlib);
        t_hamlibError.clear();
        freq_t frequency = 0;
        const int result = rig_get_freq(rig_, RIG_VFO_CURR, &frequency);
        if (result != RIG_OK) {
            *error = Reason(result);
            return false;
        }
        if (!std::isfinite(frequency) || frequency < 1.0) {
            *error = "the radio reported no frequency";
            return false;
        }
        *hz = std::llround(frequency);
        return true;
    }

    bool SetFrequency(int64_t hz, std::string* error) override
    {
        std::lock_guard<std::mutex> lock(g_hamlib);
        t_hamlibError.clear();
        const int result = rig_set_freq(rig_, RIG_VFO_CURR, static_cast<freq_t>(hz));
        if (result != RIG_OK) {
            *error = Reason(result);
            return false;
        }
        return true;
    }

private:
    RIG* rig_;
};

} // namespace

std::unique_ptr<CatRig> OpenHamlibRig(const CatRigSettings& settings, std::string* error)
{
    StartHamlib();
    std::unique_lock<std::mutex> lock(g_hamlib);
    t_hamlibError.clear();
    RIG* rig = settings.model > 0 ? rig_init(static_cast<rig_model_t>(settings.model)) : nullptr;
    if (!rig) {
        *error = "Hamlib has no rig model " + std::to_string(settings.model);
        return nullptr;
    }
    const auto giveUp = [&](const std::string& reason) {
        *error = reason;
        if (!lock.owns_lock()) lock.lock();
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

    if (PortKind(portType) == CatPortKind::Network) {
        lock.unlock(); // no Hamlib call here
        std::string reason;
        if (!CanReach(settings.port, settings.timeoutMs, &reason)) return giveUp(reason);
        lock.lock();
    }
    const int opened = rig_open(rig);
    if (opened != RIG_OK) return giveUp(Reason(opened));
    return std::make_unique<HamlibRig>(rig);
}

const std::vector<CatRigModel>& HamlibRigModels()
{
    StartHamlib();
    return g_models;
}

std::string FormatRadioFrequency(int64_t hz)
{
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%06lld MHz", hz < 0 ? "-" : "", std::llabs(hz) / 1000000LL,
                  std::llabs(hz) % 1000000LL);
    return text;
}

std::string DescribeCatRig(const CatRigSettings& settings)
{
    const auto& models = HamlibRigModels();
    const bool noPort = std::any_of(models.begin(), models.end(), [&](const CatRigModel& m) {
        return m.model == settings.model && m.port == CatPortKind::None;
    });
    return settings.port.empty() || noPort ? "Hamlib rig model " + std::to_string(settings.model) : settings.port;
}
