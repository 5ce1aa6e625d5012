#pragma once

#include <string>
#include <utility>

// The last failure of an input, kept for the worker to report: a code of the
// library's error table and the reason in words. The audio block sources and the SDR
// inputs derive from it.
class CInputFailure {
public:
    int LastError() const { return error_; }
    const std::string& Reason() const { return reason_; }

protected:
    // Keeps a failure; returns code.
    int Fail(int code, std::string reason)
    {
        error_ = code;
        reason_ = std::move(reason);
        return code;
    }
    void ClearFailure()
    {
        error_ = 0;
        reason_.clear();
    }

private:
    int error_ = 0;
    std::string reason_;
};
