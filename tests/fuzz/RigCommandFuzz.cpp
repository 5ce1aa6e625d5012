// Rig command strings of any content (the up and down commands, split at the input's
// first zero byte), set through the rig controller. The bytes it will send match an
// independent reading of the rules the README gives for the strings, hold at most 50
// bytes, and a smaller buffer gets the same bytes cut short.
#include "FuzzSupport.h"
#include "RigCommandString.h"
#include "SerialActuators.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxInputBytes = 256;
constexpr int kCapacity = CCommandActuator::kCommandCapacity;

// A byte of the expected command, or -1 where the rules leave the value open (a code
// with other characters than digits between its brackets).
using Expected = std::vector<int>;

// The rules: "[n]" with one to three characters between the brackets is one byte of
// value n in 8 bits; "[]" is the two characters; a "[" with no "]" among the four
// characters after it is the byte 0 together with those four, or, when fewer follow, a
// character sent as it is together with the rest. Everything else is sent as it is.
Expected ExpectedBytes(const std::string& text)
{
    Expected out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '[') {
            out.push_back(static_cast<uint8_t>(text[i++]));
            continue;
        }
        const std::string after = text.substr(i + 1, 4);
        const size_t close = after.find(']');
        if (close == 0) {
            out.push_back('[');
            out.push_back(']');
            i += 2;
        } else if (close != std::string::npos) {
            const std::string digits = after.substr(0, close);
            const bool decimal = digits.find_first_not_of("0123456789") == std::string::npos;
            out.push_back(decimal ? std::stoi(digits) % 256 : -1);
            i += close + 2;
        } else if (after.size() == 4) {
            out.push_back(0);
            i += 5;
        } else {
            for (; i < text.size(); ++i) out.push_back(static_cast<uint8_t>(text[i]));
        }
    }
    return out;
}

void CheckCommand(const char* which, const std::string& text, const std::vector<uint8_t>& sent)
{
    const Expected expected = ExpectedBytes(text);
    const size_t length = std::min<size_t>(expected.size(), kCapacity);
    FUZZ_CHECK(sent.size() == length, "%s command of %zu bytes, expected %zu", which, sent.size(), length);
    for (size_t i = 0; i < length; ++i) {
        FUZZ_CHECK(expected[i] < 0 || sent[i] == expected[i], "%s command byte %zu is %d, expected %d", which, i,
                   sent[i], expected[i]);
    }
    // a smaller buffer holds the start of the same bytes
    for (int capacity = 0; capacity < static_cast<int>(length); capacity += 7) {
        uint8_t shorter[kCapacity];
        const int n = ParseRigCommandString(text.c_str(), shorter, capacity);
        FUZZ_CHECK(n == capacity && std::memcmp(shorter, sent.data(), static_cast<size_t>(n)) == 0,
                   "%s command in %d bytes is no prefix (%d bytes)", which, capacity, n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputBytes) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string up = input.substr(0, split);
    const std::string down = split == std::string::npos ? std::string() : input.substr(split + 1);
    const std::string downText = down.substr(0, down.find('\0')); // as a C string ends

    // one actuator for every run, as the library keeps one
    static CSerialLink port;
    static CCommandActuator commands(port);
    commands.SetCommandStrings(up.c_str(), down.c_str());
    CheckCommand("up", up, commands.UpCommand());
    CheckCommand("down", downText, commands.DownCommand());
    return 0;
}
