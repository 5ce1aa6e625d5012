#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A radio whose frequency is read and set over its computer interface (CAT), here
// through Hamlib. Every call ends within the time-out the radio was opened with.
class CatRig {
public:
    virtual ~CatRig() = default;
    // False with the reason in *error.
    virtual bool ReadFrequency(int64_t* hz, std::string* error) = 0;
    virtual bool SetFrequency(int64_t hz, std::string* error) = 0;
};

// Which radio, and how to reach it.
struct CatRigSettings {
    static constexpr int kDummyModel = 1;   // Hamlib's own dummy radio: no port
    static constexpr int kRigctldModel = 2; // "NET rigctl": a rigctld at host:port
    static constexpr size_t kMaxPortLength = 200;

    int model = kRigctldModel;
    std::string port;     // a serial device, or host:port for a network model; ignored by a model without a port
    int serialSpeed = 0;  // bit/s; 0 = the model's own
    int timeoutMs = 1000; // for each exchange with the radio, and for reaching a host

    bool operator==(const CatRigSettings& other) const
    {
        return model == other.model && port == other.port && serialSpeed == other.serialSpeed &&
               timeoutMs == other.timeoutMs;
    }
    bool operator!=(const CatRigSettings& other) const { return !(*this == other); }
};

// Opens a radio; null with the reason in *error. Tests hand in their own.
using CatRigOpener = std::function<std::unique_ptr<CatRig>(const CatRigSettings& settings, std::string* error)>;

// Opens the radio through Hamlib, within the settings' time-out: a network model's
// host is tried first with a bounded connect, since Hamlib's own connect waits as
// long as the system lets it.
std::unique_ptr<CatRig> OpenHamlibRig(const CatRigSettings& settings, std::string* error);

enum class CatPortKind { None = 0, Serial = 1, Network = 2, Other = 3 };

struct CatRigModel {
    int model = 0;
    std::string maker;
    std::string name;
    CatPortKind port = CatPortKind::None;
};

// Every model Hamlib knows, sorted by maker and name; read once.
const std::vector<CatRigModel>& HamlibRigModels();

// "145.800000 MHz"
std::string FormatRadioFrequency(int64_t hz);
// The radio as the user named it: its port, or its model where it takes none.
std::string DescribeCatRig(const CatRigSettings& settings);
