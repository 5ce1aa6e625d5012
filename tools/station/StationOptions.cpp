/*
 * Parses, checks and writes back the station's own keys. Take handles one key at a time from the
 * command line or from a line of the configuration file, and returns kNotMine for any key it does
 * not know so the caller can offer it to the next group. Check runs once after every key has been
 * taken: it creates the log folder if needed and tests that it can be written. ConfigText writes
 * the values in effect as "key = value" lines that Take can read back.
 */
#include "StationOptions.h"

#include "BlockServer.h"
#include "LogFiles.h"
#include "ReceiveOptions.h"

#include <QDir>
#include <QHostAddress>
#include <QString>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The order matches ServerFormat's values 0 to 3, so an index cast to ServerFormat gives the
// format with that name.
const char* const kFormatNames[] = {"p3t", "frame", "frequency", "kiss"};

} // namespace

CStationOptions::CStationOptions()
{
    // systemd sets STATE_DIRECTORY. A log-dir key from the file or the command line still replaces
    // it later.
    if (const char* state = std::getenv("STATE_DIRECTORY")) logDir_ = state;
}

CStationOptions::Result CStationOptions::Take(const std::string& arg, CArgumentReader& args, std::string* error)
{
    std::string text;
    long long value = 0;
    const auto bad = [error](const std::string& message) {
        *error = message;
        return kBad;
    };
    if (arg == "--log-dir") {
        if (!args.Value(&logDir_) || logDir_.empty()) return bad("--log-dir needs a folder");
    } else if (arg == "--callsign" || arg == "--call") {
        if (!args.Value(&callsign_) || callsign_.empty()) return bad(arg + " needs a call sign");
        // The call sign becomes part of the log file names, so it is refused when LogFiles says it
        // cannot appear in one.
        if (!LogFiles::IsUsableInFileName(QString::fromStdString(callsign_))) {
            return bad("the call sign " + callsign_ + " cannot be part of a file name");
        }
    } else if (arg == "--csv") {
        if (!args.Value(&text) || !ParseYesNo(text, &history_)) {
            return bad("--csv needs yes or no: the day's telemetry history beside the logs");
        }
    } else if (arg == "--server") {
        // A missing value, "no" or "off" turns the server off and is still counted as taken. The
        // address and port stored before are kept.
        if (!args.Value(&text) || text == "no" || text == "off") {
            serverGiven_ = false;
            return kTaken;
        }
        std::string host = "0.0.0.0";
        int port = 0;
        if (!ParseHostAndPort(text, &host, &port) || port == 0 || QHostAddress(QString::fromStdString(host)).isNull()) {
            return bad("--server needs [ADDRESS:]PORT to listen on, a port from 1 to 65535 and a numeric address "
                       "(0.0.0.0 or :: for every network, 127.0.0.1 for this machine)");
        }
        serverAddress_ = host;
        serverPort_ = port;
        serverGiven_ = true;
    } else if (arg == "--server-format") {
        if (!args.Value(&text)) return bad("--server-format needs p3t, frame, frequency or kiss");
        bool known = false;
        // The names are distinct, so at most one of them matches even though the loop does not
        // break.
        for (int f = 0; f < 4; ++f) {
            if (text == kFormatNames[f]) {
                format_ = static_cast<ServerFormat>(f);
                known = true;
            }
        }
        if (!known) return bad("--server-format needs p3t, frame, frequency or kiss");
    } else if (arg == "--server-clients") {
        // The number must lie between 1 and BlockServer::kMaxClients inclusive.
        if (!args.Value(&text) || !ParseInteger(text, 1, BlockServer::kMaxClients, &value)) {
            return bad("--server-clients needs a number from 1 to " + std::to_string(BlockServer::kMaxClients));
        }
        serverClients_ = static_cast<int>(value);
    } else {
        return kNotMine;
    }
    return kTaken;
}

std::string CStationOptions::Check() const
{
    // Keeping the history needs a log folder. Without a log folder no further check is made.
    if (history_ && logDir_.empty()) return "csv needs log-dir: the history goes beside the logs";
    if (logDir_.empty()) return std::string();
    // a missing folder is made, as the desktop program makes its own
    QDir().mkpath(QString::fromStdString(logDir_));
    struct stat folder {};
    // The path must be a directory that the process can both write to and search.
    if (::stat(logDir_.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        ::access(logDir_.c_str(), W_OK | X_OK) != 0) {
        return "cannot write log files in " + logDir_ + " (make the folder, and let the station's user write there)";
    }
    return std::string();
}

const char* CStationOptions::FormatName() const { return kFormatNames[static_cast<int>(format_)]; }

std::string CStationOptions::ConfigText() const
{
    std::string text;
    const auto line = [&text](const std::string& key, const std::string& value) { text += key + " = " + value + "\n"; };
    line("log-dir", logDir_);
    line("callsign", callsign_);
    line("csv", history_ ? "yes" : "no");
    // A server that is off is written as "no", which Take reads back as off.
    line("server", serverGiven_ ? serverAddress_ + ":" + std::to_string(serverPort_) : "no");
    line("server-format", FormatName());
    line("server-clients", std::to_string(serverClients_));
    return text;
}
