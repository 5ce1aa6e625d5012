#pragma once

#include <mutex>

// FFTW's planner keeps process-wide state: every plan made or destroyed (and the
// arrays FFTW allocates for it) goes through this one lock. fftw_execute needs none.
std::mutex& FftwPlannerMutex();
