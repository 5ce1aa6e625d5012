#pragma once

#include "CommandLine.h"
#include "ReceiveSession.h"

#include <string>

// telvar-decode's options for rig control through Hamlib while receiving live:
// --rig hamlib:MODEL[:PORT], --rig-centre, --rig-step, --rig-lsb, --rig-rate and
// --rig-speed.
class CRigOptions {
public:
    enum Result { kNotMine, kTaken, kBad };

    // Takes arg and its value when it is one of the rig options; kBad with the
    // message in *error when its value is unusable.
    Result Take(const std::string& arg, CArgumentReader& args, std::string* error);
    // After all the arguments: empty when the rig options go with the rest.
    std::string Check(bool liveSource, bool afc) const;

    bool Given() const { return rigGiven_; }
    const CReceiveSession::RigControl& Control() const { return control_; }

private:
    bool rigGiven_ = false;
    std::string firstRigOption_; // a --rig-... option, which needs --rig
    CReceiveSession::RigControl control_;
};

// For the summary line: "; radio moved +2000 Hz, to 145.002000 MHz", or why not;
// then a frequency sent that the radio never confirmed, if any.
std::string DescribeRigMovement(const CCatRigLink::Status& status);
