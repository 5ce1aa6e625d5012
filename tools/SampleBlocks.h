#pragma once

#include "moravel.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <vector>

using TelemetryBlock = std::array<uint8_t, MV_BLOCK_BYTES>;

// The block's type letter for a listing; '?' when the first byte is no printable letter.
char TypeLetter(uint8_t firstByte);

// Appends the CRC (high byte first) to 512 data bytes.
TelemetryBlock CompleteBlock(const uint8_t* data512);

// Makes telemetry blocks that look like the satellite's: A and E blocks with four
// 64-character text lines that carry the block's date and time where the status
// page reads them, and plausible measurement bytes; mailbox blocks (K to N) and
// any other letter with eight lines of text.
class CSampleBlockMaker {
public:
    // startUtc: the date and time of the first block (seconds since 1970, UTC).
    CSampleBlockMaker(uint64_t seed, std::time_t startUtc);

    // Measurements that rise and fall with a 16-hour orbit, the same whatever the seed, so
    // that passes decoded into one history show courses; without, each block's are drawn
    // at random.
    void FollowOrbit(bool on) { followOrbit_ = on; }

    // type: 'A' to 'Z'; secondsIntoFile: when the block is sent, added to the start.
    TelemetryBlock Make(char type, double secondsIntoFile);

    // 2001-06-16 14:36:45 UTC, so that files are the same from run to run.
    static std::time_t DefaultStartUtc();
    // "YYYY-MM-DD HH:MM:SS" (UTC) to seconds since 1970; false when it is no such date.
    static bool ParseUtc(const std::string& text, std::time_t* utc);

private:
    void WriteStatusText(char type, const std::tm& when, uint8_t* data);
    void WriteMeasurements(std::time_t utc, uint8_t* data);
    void WriteMailboxText(char type, uint8_t* data);

    // Each measurement byte follows the orbit: its own level, swing and phase.
    struct Course {
        double level = 0.0;
        double swing = 0.0;
        double phase = 0.0;
    };
    std::array<Course, 256> courses_;
    bool followOrbit_ = false;
    std::mt19937_64 random_;
    std::time_t startUtc_;
    int madeCount_ = 0;
};

// The 512-byte records of a .raw or .tlm log file, each made a block with its CRC.
// A trailing partial record is ignored. Returns false with a message when the file
// cannot be read or holds no record.
bool ReadLogRecords(const std::string& path, std::vector<TelemetryBlock>* blocks, std::string* error);
