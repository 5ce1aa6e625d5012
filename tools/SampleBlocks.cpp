/*
 * Builds test telemetry blocks and reads logged records into blocks. CompleteBlock adds a CRC to
 * each 512 data bytes; CSampleBlockMaker fills those bytes either as a status page, with a UTC
 * stamp and measurements, or as a mailbox page of random message lines. Its counter madeCount_
 * rises with each Make and numbers the sequence, orbit and MA fields, and random_ drives every
 * random choice, so one seed and start time always give the same series. ReadLogRecords turns a
 * file of raw 512-byte records into complete blocks.
 */
#include "SampleBlocks.h"

#include "moravel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr int kDataBytes = MV_BLOCK_DATA_BYTES;
constexpr int kLineChars = 64;
constexpr double kPi = 3.14159265358979323846;
// a high elliptical orbit of 16 hours: a day sees it rise and fall one and a half times
constexpr double kOrbitS = 16 * 3600.0;

// Copies text into a 64-character line, padded with spaces.
void PutLine(uint8_t* line, const std::string& text)
{
    std::memset(line, ' ', kLineChars);
    // Text longer than 64 characters is cut at the line's end; shorter text leaves trailing
    // spaces.
    std::memcpy(line, text.data(), text.size() < size_t(kLineChars) ? text.size() : size_t(kLineChars));
}

std::string Padded(std::string text, size_t width)
{
    // resize pads with spaces or cuts, so the result is always exactly width characters.
    text.resize(width, ' ');
    return text;
}

const char* const kMailboxLines[] = {
    "Good signals from all stations this pass, thanks for the reports.",
    "Command station schedule: next upload on the weekend passes.",
    "Please keep uplink power low; the transponder AGC is sensitive.",
    "Telemetry decoding works best with the tone near 1600 Hz.",
    "Store your .raw logs; they help us follow the battery voltages.",
    "Reports of the beacon strength are welcome at the usual address.",
    "The magnetorquer campaign continues for two more weeks.",
    "Seventy-three to everyone listening, and good DX.",
    "A test signal written by telvar-synth: no satellite sent this.",
};
// The count comes from the array's size, so adding a line needs no other change.
constexpr int kMailboxLineCount = sizeof kMailboxLines / sizeof kMailboxLines[0];

} // namespace

char TypeLetter(uint8_t firstByte)
{
    // Masking to 7 bits turns 0xC1 into 'A'; anything outside printable ASCII then gives '?'.
    const int letter = firstByte & 0x7F; // bit 7 may be a bit error in the letter
    return letter >= 0x20 && letter < 0x7F ? static_cast<char>(letter) : '?';
}

TelemetryBlock CompleteBlock(const uint8_t* data512)
{
    TelemetryBlock block{};
    std::memcpy(block.data(), data512, kDataBytes);
    // The CRC covers only the data bytes and is stored high byte first in the two bytes after
    // them.
    const uint16_t crc = mvBlockCrc(block.data(), kDataBytes);
    block[kDataBytes] = static_cast<uint8_t>(crc >> 8);
    block[513] = static_cast<uint8_t>(crc & 0xFF);
    return block;
}

CSampleBlockMaker::CSampleBlockMaker(uint64_t seed, std::time_t startUtc) : random_(seed), startUtc_(startUtc)
{
    // The same satellite whatever the seed: passes written with different seeds continue
    // each other's courses. A generator of their own leaves the seed's choices as they were.
    std::mt19937_64 shapes(0x5EEDC0u);
    // Each course gets a mean level, a swing around it and a phase, so each measurement byte rises
    // and falls along its own sine over the orbit.
    std::uniform_real_distribution<double> level(70.0, 185.0), swing(3.0, 30.0), phase(0.0, 2 * kPi);
    for (Course& course : courses_) {
        course.level = level(shapes);
        course.swing = swing(shapes);
        course.phase = phase(shapes);
    }
}

std::time_t CSampleBlockMaker::DefaultStartUtc()
{
    std::time_t utc = 0;
    ParseUtc("2001-06-16 14:36:45", &utc);
    return utc;
}

bool CSampleBlockMaker::ParseUtc(const std::string& text, std::time_t* utc)
{
    std::tm when{};
    char tail = 0;
    // A seventh conversion means text follows the seconds, even a space, and the count of 7
    // rejects it.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &when.tm_year, &when.tm_mon, &when.tm_mday,
                    &when.tm_hour, &when.tm_min, &when.tm_sec, &tail) != 6) {
        return false;
    }
    // The fields as typed are kept to compare with what timegm leaves after normalising.
    const std::tm asked = when;
    when.tm_year -= 1900;
    when.tm_mon -= 1;
    const std::time_t t = timegm(&when);
    // timegm normalises: 31 April would come back as 1 May
    if (t == static_cast<std::time_t>(-1) || when.tm_year + 1900 != asked.tm_year || when.tm_mon + 1 != asked.tm_mon ||
        when.tm_mday != asked.tm_mday || when.tm_hour != asked.tm_hour || when.tm_min != asked.tm_min ||
        when.tm_sec != asked.tm_sec) {
        return false;
    }
    *utc = t;
    return true;
}

TelemetryBlock CSampleBlockMaker::Make(char type, double secondsIntoFile)
{
    // The count rises before the block is written, so the first block carries Seq 0001 and orbit
    // 1001.
    ++madeCount_;
    uint8_t data[kDataBytes];
    if (type == 'A' || type == 'E') {
        // The stamp's time is the start time plus the whole seconds into the file; the fraction is
        // dropped.
        const std::time_t t = startUtc_ + static_cast<std::time_t>(secondsIntoFile);
        std::tm when{};
        gmtime_r(&t, &when);
        WriteStatusText(type, when, data);
        WriteMeasurements(t, data);
    } else {
        WriteMailboxText(type, data);
    }
    return CompleteBlock(data);
}

void CSampleBlockMaker::WriteStatusText(char type, const std::tm& when, uint8_t* data)
{
    // The status page reads the date and time from bytes 36 to 55 of the text.
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d  %02d:%02d:%02d", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    const std::string title = type == 'A' ? "  MAIN STATUS    test signal" : "  EVENT STATUS   test signal";
    // The title is padded to 36 characters, so the 20-character stamp fills bytes 36 to 55 as the
    // status page expects.
    PutLine(data, Padded(std::string(1, type) + title, 36) + stamp + "  UTC");

    char line[80];
    std::snprintf(line, sizeof line, "Transponders V/U on, beacons on, attitude nominal. Seq %04d", madeCount_ % 10000);
    PutLine(data + 64, line);
    PutLine(data + 128, "Written by telvar-synth for tests; no satellite sent this block.");
    // The MA printed here uses the same formula as the byte written in WriteMeasurements, so text
    // and data agree.
    std::snprintf(line, sizeof line, "Orbit %d  MA %d  measurements below are made up.", 1000 + madeCount_,
                  (madeCount_ * 7) & 0xFF);
    PutLine(data + 192, line);
}

void CSampleBlockMaker::WriteMeasurements(std::time_t utc, uint8_t* data)
{
    // mid-scale readings keep every page's formulas in their usual range
    if (followOrbit_) {
        std::uniform_int_distribution<int> noise(-1, 1);
        // The angle is the time's place within a 16-hour orbit: 8 hours in gives an angle of pi,
        // halfway round.
        const double orbitAngle = 2 * kPi * std::fmod(double(utc), kOrbitS) / kOrbitS;
        for (int i = 256; i < kDataBytes; ++i) {
            const Course& course = courses_[size_t(i - 256)];
            const double reading = course.level + course.swing * std::sin(orbitAngle + course.phase) + noise(random_);
            // Clamping to 40 to 215 keeps even a large swing plus noise inside the mid-scale
            // range.
            data[i] = static_cast<uint8_t>(std::clamp(std::lround(reading), 40L, 215L));
        }
    } else {
        std::uniform_int_distribution<int> reading(40, 215);
        for (int i = 256; i < kDataBytes; ++i) data[i] = static_cast<uint8_t>(reading(random_));
    }
    // These bytes overwrite readings in the measurement area, so the MA and orbit always follow
    // madeCount_.
    data[421] = static_cast<uint8_t>((madeCount_ * 7) & 0xFF); // MA
    const int orbit = 1000 + madeCount_;
    data[422] = static_cast<uint8_t>(orbit & 0xFF); // low byte first
    data[423] = static_cast<uint8_t>((orbit >> 8) & 0xFF);
}

void CSampleBlockMaker::WriteMailboxText(char type, uint8_t* data)
{
    char head[80];
    std::snprintf(head, sizeof head, "%c MAILBOX  message %04d from the test signal generator", type,
                  madeCount_ % 10000);
    PutLine(data, head);
    std::uniform_int_distribution<int> pick(0, kMailboxLineCount - 1);
    for (int line = 1; line < 8; ++line) PutLine(data + line * kLineChars, kMailboxLines[pick(random_)]);
}

bool ReadLogRecords(const std::string& path, std::vector<TelemetryBlock>* blocks, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    // The whole file is read into memory at once.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    // A file shorter than one record is refused rather than giving an empty list.
    if (bytes.size() < size_t(kDataBytes)) {
        *error = path + " holds no 512-byte record";
        return false;
    }
    // The output is cleared only after every check, so a failed read leaves the caller's blocks as
    // they were.
    blocks->clear();
    // A trailing part shorter than a record is dropped: a 1100-byte file gives two blocks and
    // ignores 76 bytes.
    for (size_t at = 0; at + kDataBytes <= bytes.size(); at += kDataBytes) blocks->push_back(CompleteBlock(&bytes[at]));
    return true;
}
