#pragma once

#include <cstdint>
#include <string>

// Turns a telemetry block into the text of each page: raw dump, mailbox, status,
// navigation, temperatures, power and IF matrix. Pure standard C++.
class CPageFormatter {
public:
    static constexpr int kBlockDataBytes = 512;

    CPageFormatter() = default;
    virtual ~CPageFormatter() = default;

    // Takes bytes 0-511 of the working block (bad-CRC marker included).
    void SetBlock(const uint8_t* block);

    void FormatRawDump(std::string& page, bool good);
    void FormatMailbox(std::string& page, bool good);
    void FormatMainStatus(std::string& page, bool good);
    void FormatEventStatus(std::string& page, bool good);
    void FormatNavigation(std::string& page, bool good);
    void FormatTemperatures(std::string& page, bool good);
    void FormatPower(std::string& page, bool good);
    void FormatIfMatrix(std::string& page, bool good);

private:
    uint8_t block_[kBlockDataBytes] = {};
};
