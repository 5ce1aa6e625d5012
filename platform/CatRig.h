#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A band of frequencies a radio tunes, as the radio describes itself.
struct CatFrequencyRange {
    int64_t lowHz = 0;
    int64_t highHz = 0;
};

// A radio whose frequency is read and set over its computer interface (CAT), here
// through Hamlib. Every exchange ends within the time-out the radio was opened with
// for each read, however long the radio takes over a whole answer: callers that
// must not wait run the exchanges on a thread of their own (CCatRigSession).
class CatRig {
public:
    virtual ~CatRig() = default;
    // False with the reason in *error.
    virtual bool ReadFrequency(int64_t* hz, std::string* error) = 0;
    virtual bool SetFrequency(int64_t hz, std::string* error) = 0;
    // The bands the radio says it tunes; empty when it says none.
    virtual std::vector<CatFrequencyRange> Ranges() const { return {}; }
};

// Lets another thread end a radio's exchanges early. Once interrupted, an exchange
// under way ends as soon as the radio's port allows (a network connection is shut
// at once; an exchange over a serial port runs to its time-out) and every later one
// fails at once; closing the radio still frees what it holds.
class CatRigInterrupt {
public:
    // Any thread.
    void Interrupt();
    bool Interrupted() const;

    // The radio's side. While an exchange runs, `cut` ends it; false (and no
    // exchange may begin) once interrupted.
    bool Hold(std::function<void()> cut);
    void Release();
    // Cuts the exchange under way again, when interrupted: it may have opened its
    // port only after the first cut.
    void CutAgain();

private:
    mutable std::mutex mutex_;
    bool interrupted_ = false;  // under mutex_
    std::function<void()> cut_; // under mutex_; called with it held, so never after Release
};

// Which radio, and how to reach it.
struct CatRigSettings {
    static constexpr int kDummyModel = 1;   // Hamlib's own dummy radio: no port
    static constexpr int kRigctldModel = 2; // "NET rigctl": a rigctld at host:port
    static constexpr size_t kMaxPortLength = 200;

    int model = kRigctldModel;
    std::string port;     // a serial device, or host:port for a network model; ignored by a model without a port
    int serialSpeed = 0;  // bit/s; 0 = the model's own
    int timeoutMs = 1000; // for each read from the radio, and for reaching a host

    bool operator==(const CatRigSettings& other) const
    {
        return model == other.model && port == other.port && serialSpeed == other.serialSpeed &&
               timeoutMs == other.timeoutMs;
    }
    bool operator!=(const CatRigSettings& other) const { return !(*this == other); }
};

// Opens a radio; null with the reason in *error. The radio's exchanges, the
// opening among them, end early when `interrupt` is interrupted; it must outlive
// the radio. Tests hand in their own.
using CatRigOpener = std::function<std::unique_ptr<CatRig>(const CatRigSettings& settings, CatRigInterrupt& interrupt,
                                                           std::string* error)>;

// Opens the radio through Hamlib, within the settings' time-out: a network model's
// host is tried first with a bounded connect, since Hamlib's own connect waits as
// long as the system lets it.
std::unique_ptr<CatRig> OpenHamlibRig(const CatRigSettings& settings, CatRigInterrupt& interrupt, std::string* error);

enum class CatPortKind { None = 0, Serial = 1, Network = 2, Other = 3 };

struct CatRigModel {
    int model = 0;
    std::string maker;
    std::string name;
    CatPortKind port = CatPortKind::None;
};

// Every model Hamlib knows, sorted by maker and name; read once (a few
// milliseconds, Hamlib's backends being loaded on the way).
const std::vector<CatRigModel>& HamlibRigModels();

// "145.800000 MHz", for any hz
std::string FormatRadioFrequency(int64_t hz);
// The radio as the user named it: its port, or its model where it takes none.
std::string DescribeCatRig(const CatRigSettings& settings);
