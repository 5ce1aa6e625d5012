#pragma once

// One full turn in radians, for oscillators, windows and frequency conversions.
constexpr double kTwoPi = 6.283185307179586;
