#pragma once

#include <mutex>
#include <string>

// What the host is told of the last failure: its code, the error table's short text
// (fnGetErrorString) and a sentence naming the file or input and the system's reason
// (fnGetErrorDetail). The receive's worker and the host's probes both report here;
// any thread may read.
class CErrorReport {
public:
    // A receive ended by a failure (or by the end of its input, code 0): the table's
    // text, whatever the code. Returns the receive state the table gives the code.
    int ReportReceiveEnd(int code, const std::string& detail);
    // A probe or a start that refused its input. The inputs' own codes have no text
    // in the table: the host words its own message or takes the detail, and no
    // earlier failure's text may stay beside them.
    void ReportRefusal(int code, const std::string& detail);
    // A probe that succeeded: no detail stays from an earlier failure.
    void ClearDetail();

    int LastCode() const;
    void CopyText(char* text) const; // with its terminator; the table's texts fit 41 bytes
    std::string Detail() const;

private:
    mutable std::mutex mutex_;
    int code_ = 0;
    std::string text_;
    std::string detail_;
};

// The user's sentence for a failure of an input: "path: what is wrong[: the system's
// reason]" for the codes of files and other inputs, the error table's text for the rest.
std::string DescribeInputFailure(int code, const std::string& input, const std::string& reason);
