#pragma once

#include <cstdint>

// Turns a typed rig command into bytes: "[n]" with one to three characters is one
// byte of decimal value n (in 8 bits), "[]" stays as the two characters, and every
// other character is itself. A "[" whose code cannot be completed before the end
// of the text is an ordinary character. At most capacity bytes are produced; the
// rest of the text is dropped. Returns the number of bytes; a null text is empty.
int ParseRigCommandString(const char* text, uint8_t* out, int capacity);
