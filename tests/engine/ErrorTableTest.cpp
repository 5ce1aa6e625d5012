/*
 * Checks that LookUpError maps each code to a text and a receive state. Codes listed singly keep
 * their own entries. Codes 13, 16 and 19 share one entry, and 100 reuses the entry for 7. Gaps
 * such as 21–31, 36–110 and 117, negative codes and the most negative int all fall back to
 * "Unknown Error" with state 33. It also ties the longest text to the host's buffer size.
 */
#include "ErrorTable.h"
#include "moravel.h"

#include <gtest/gtest.h>

#include <string>

TEST(ErrorTable, EveryCodeMapsToItsTextAndReceiveState)
{
    // Texts are compared byte for byte, so the trailing space in code 34's text is part of the
    // expectation.
    struct Case {
        int code;
        const char* text;
        int state;
    } cases[] = {
        {0, "", 0},
        {1, "Unknown Error", 33},
        {2, "Bad Device ID\nIs Soundcard Present?", 21},
        {3, "Driver failed enable", 22},
        {4, "Device already allocated", 23},
        {5, "Device handle is invalid", 24},
        {6, "No device driver present", 25},
        {7, "Memory Allocation error", 10},
        {8, "Function isn't supported", 26},
        {9, "Error value out of range", 27},
        {10, "Invalid flag passed", 28},
        {11, "Invalid parameter passed", 29},
        {12, "Handle being used", 30},
        {13, "Registry error", 31},
        {16, "Registry error", 31},
        {19, "Registry error", 31},
        {20, "driver does not call DriverCallback", 32},
        {21, "Unknown Error", 33},
        {31, "Unknown Error", 33},
        {32, "Wave file is not 8000Hz, Mono format", 17},
        {33, "still something playing", 18},
        {34, "header not prepared ", 19},
        {35, "device is synchronous", 20},
        {36, "Unknown Error", 33},
        {99, "Unknown Error", 33},
        {100, "Memory Allocation error", 10},
        {101, "Unknown Error", 33},
        {110, "Unknown Error", 33},
        {111, "Tried to read and soundcard is not open", 11},
        {112, "Input buffers overflowed", 12},
        {113, "Timed out waiting for input buffers", 13},
        {114, "Tried to write and soundcard is not open", 14},
        {115, "Output buffers Underflowed", 15},
        {116, "Timed out waiting for output buffers", 16},
        {117, "Unknown Error", 33},
        {-1, "Unknown Error", 33},
        {-2147483647 - 1, "Unknown Error", 33},
    };
    // Measured over the texts actually returned; adding 1 for the terminator must equal
    // MV_ERROR_TEXT_BYTES exactly, so a longer text would overflow the host's buffer and a shorter
    // longest one would fail too.
    size_t longest = 0;
    for (const Case& c : cases) {
        const ErrorEntry e = LookUpError(c.code);
        EXPECT_STREQ(e.text, c.text) << "code " << c.code;
        EXPECT_EQ(e.receiveState, c.state) << "code " << c.code;
        longest = std::max(longest, std::string(e.text).size());
    }
    EXPECT_EQ(longest + 1, size_t(MV_ERROR_TEXT_BYTES)) << "the longest text fills the host's buffer";
}
