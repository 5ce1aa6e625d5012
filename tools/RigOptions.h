#pragma once

#include "CommandLine.h"
#include "ReceiveSession.h"

#include <string>
#include <vector>

// The options for rig control while receiving live, shared by the tools: --rig
// hamlib:MODEL[:PORT] or serial:PORT, --rig-centre, --rig-step, --rig-lsb, --rig-rate,
// and for Hamlib --rig-speed, for a serial port --rig-method, --rig-up, --rig-down,
// --rig-baud, --rig-parity and --rig-bits.
class CRigOptions {
public:
    enum Result { kNotMine, kTaken, kBad };

    // Takes arg and its value when it is one of the rig options; kBad with the
    // message in *error when its value is unusable.
    Result Take(const std::string& arg, CArgumentReader& args, std::string* error);
    // After all the arguments: empty when the rig options go with the rest.
    std::string Check(bool liveSource, bool afc) const;
    // With an orbit the radio is stepped at the orbit's rate (a manual rate the
    // receiver keeps setting), not after the signal; false when --rig-rate said otherwise.
    bool FollowOrbit();

    // The options that take no value (a configuration file says "key = yes").
    static const std::vector<std::string>& Flags();
    // Every option as a configuration line, "key = value", as now in effect.
    std::string ConfigText() const;

    bool Given() const { return rigGiven_; }
    const CReceiveSession::RigControl& Control() const { return control_; }

private:
    bool rigGiven_ = false;
    std::string firstRigOption_;    // a --rig-... option, which needs --rig
    std::string firstSerialOption_; // one that needs a serial rig
    std::string firstHamlibOption_; // one that needs a Hamlib rig
    CReceiveSession::RigControl control_;
};

// For the summary line: "; radio moved +2000 Hz, to 145.002000 MHz", or why not;
// then a frequency sent that the radio never confirmed, if any.
std::string DescribeRigMovement(const CCatRigLink::Status& status);
