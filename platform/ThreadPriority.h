#pragma once

// Moves the calling thread to the lowest scheduling priority an ordinary user may
// choose (nice 19); false when the system refused, which callers may ignore.
bool LowerCurrentThreadPriority();
