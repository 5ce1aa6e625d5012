#include "FftwPlannerLock.h"

// Hands out one process-wide mutex, built on first use.
std::mutex& FftwPlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}
