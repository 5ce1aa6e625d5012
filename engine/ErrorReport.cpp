/*
 * Keeps the last failure's code, short text and detail under one mutex, so the receive's worker
 * and the host's probes can write them while any thread reads. A receive end or a refusal sets all
 * three together; a successful probe clears only the detail.
 */
#include "ErrorReport.h"

#include "ErrorTable.h"
#include "moravel.h"

#include <cstring>

int CErrorReport::ReportReceiveEnd(int code, const std::string& detail)
{
    // The table lookup needs no lock and is done before taking it.
    const ErrorEntry entry = LookUpError(code);
    std::lock_guard<std::mutex> lock(mutex_);
    code_ = code;
    text_ = entry.text;
    detail_ = detail;
    return entry.receiveState;
}

void CErrorReport::ReportRefusal(int code, const std::string& detail)
{
    std::lock_guard<std::mutex> lock(mutex_);
    code_ = code;
    // Input codes get an empty text, so no earlier failure's text stays beside their detail.
    text_ = InputErrorText(code) ? "" : LookUpError(code).text;
    detail_ = detail;
}

void CErrorReport::ClearDetail()
{
    std::lock_guard<std::mutex> lock(mutex_);
    detail_.clear();
}

int CErrorReport::LastCode() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return code_;
}

void CErrorReport::CopyText(char* text) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The buffer must hold text_.size() + 1 bytes.
    std::memcpy(text, text_.c_str(), text_.size() + 1);
}

std::string CErrorReport::Detail() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return detail_;
}

std::string DescribeInputFailure(int code, const std::string& input, const std::string& reason)
{
    const char* what = InputErrorText(code);
    if (!what && code != MV_ERROR_WAVE_FORMAT) return LookUpError(code).text;
    std::string text = input + ": " + (what ? what : LookUpError(code).text);
    if (what && !reason.empty()) text += ": " + reason;
    return text;
}
