/*
 * Expands bracketed decimal codes in a typed command into raw bytes, writing into out until
 * capacity is reached.
 */
#include "RigCommandString.h"

#include <cstring>

int ParseRigCommandString(const char* text, uint8_t* out, int capacity)
{
    if (!text) return 0;
    const int length = static_cast<int>(std::strlen(text));
    int count = 0;
    auto put = [&](uint8_t byte) {
        if (count < capacity) out[count++] = byte;
    };

    int i = 0;
    while (i < length && count < capacity) {
        if (text[i] != '[') {
            put(static_cast<uint8_t>(text[i]));
            ++i;
            continue;
        }
        if (i + 1 < length && text[i + 1] == ']') {
            put('[');
            put(']');
            i += 2;
            continue;
        }
        int close = -1;
        // k counts from the "[", so a "]" at k = 2 to 4 closes a code of one to three characters,
        // as in "[5]" or "[255]".
        for (int k = 2; k <= 4 && i + k < length; ++k) {
            if (text[i + k] == ']') {
                close = i + k;
                break;
            }
        }
        if (close > 0) {
            uint8_t value = 0;
            // Digits build up in 8 bits, so "[300]" gives 30 * 10 + 0 = 300, which wraps to 44.
            for (int j = i + 1; j < close; ++j) value = static_cast<uint8_t>(value * 10 + (text[j] - '0'));
            put(value);
            i = close + 1;
        } else if (i + 4 < length) {
            put(0); // three characters and no "]": a broken code, the fourth is dropped
            i += 5;
        } else {
            put('[');
            ++i;
        }
    }
    return count;
}
