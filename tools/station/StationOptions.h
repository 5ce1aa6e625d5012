#pragma once

#include "CommandLine.h"

#include <string>
#include <vector>

// The station's own keys: where the logs go and under which call sign, whether the
// telemetry history is kept, and the block server's address, format and clients.
class CStationOptions {
public:
    // Under systemd the logs go to the service's state directory unless told otherwise.
    CStationOptions();

    enum Result { kNotMine, kTaken, kBad };
    enum class ServerFormat { kP3T = 0, kFrame = 1, kFrequency = 2, kKiss = 3 };

    Result Take(const std::string& arg, CArgumentReader& args, std::string* error);
    // After all the arguments: empty when the values go together and can be used.
    std::string Check() const;
    std::string ConfigText() const;

    const std::string& LogDir() const { return logDir_; }
    const std::string& Callsign() const { return callsign_; }
    bool History() const { return history_; }
    bool ServerGiven() const { return serverGiven_; }
    const std::string& ServerAddress() const { return serverAddress_; }
    int ServerPort() const { return serverPort_; }
    ServerFormat Format() const { return format_; }
    // "p3t", "frame", "frequency" or "kiss"
    const char* FormatName() const;
    int ServerClients() const { return serverClients_; }

private:
    std::string logDir_;
    std::string callsign_ = "CallNotSet";
    bool history_ = false;
    bool serverGiven_ = false;
    std::string serverAddress_ = "0.0.0.0";
    int serverPort_ = 1024;
    ServerFormat format_ = ServerFormat::kP3T; // as the desktop program serves by default
    int serverClients_ = 1;
};
