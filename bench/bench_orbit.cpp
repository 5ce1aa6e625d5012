// The orbit layer's per-call costs: one SGP4 step of a low orbit and of a deep-space
// one (SDP4 with the half-day resonance), one look from a station (the receiver
// asks every second), and a day's pass search.
#include "SatelliteTracker.h"
#include "Sgp4.h"
#include "Tle.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// ISS, 2020-01-01
const char* const kLeo[] = {"1 25544U 98067A   19366.82137887  .00016717  00000-0  10270-3 0  9129",
                            "2 25544  51.6392  96.6358 0005156  88.7140 271.4601 15.49497216  6061"};
// MOLNIYA 1-83 of the verification set: 12-hour resonance, eccentricity 0.74
const char* const kDeepSpace[] = {"1 21897U 92011A   06176.02341244 -.00001273  00000-0 -13525-3 0  3044",
                                  "2 21897  62.1749 198.0096 7421690 253.0462  20.1561  2.01269994104880"};

orbit::Tle SetOf(const char* const lines[2])
{
    orbit::Tle tle;
    orbit::TleError error;
    if (!orbit::ParseTleLines(lines[0], lines[1], &tle, &error)) {
        std::fprintf(stderr, "bench_orbit: %s\n", error.Text().c_str());
        std::exit(1);
    }
    return tle;
}

// A step a second from the epoch on, as a receiver follows a pass.
void PropagateSteps(benchmark::State& state, const char* const lines[2])
{
    orbit::Sgp4Propagator propagator;
    propagator.Init(SetOf(lines));
    orbit::TemeState teme;
    double minutes = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(propagator.Propagate(minutes, &teme));
        benchmark::DoNotOptimize(teme);
        minutes += 1.0 / 60.0;
        if (minutes > 1440.0) minutes = 0.0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["steps_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Sgp4Leo(benchmark::State& state) { PropagateSteps(state, kLeo); }
BENCHMARK(BM_Sgp4Leo);

void BM_Sdp4DeepSpace(benchmark::State& state) { PropagateSteps(state, kDeepSpace); }
BENCHMARK(BM_Sdp4DeepSpace);

// Look angles, range rate and Doppler shift: propagation, sidereal time, Earth-fixed
// frame and the station's horizon.
void BM_Look(benchmark::State& state)
{
    orbit::SatelliteTracker tracker;
    tracker.Init(SetOf(kLeo), orbit::GroundStation{51.4543, -0.9781, 61.0}, 145.8e6);
    const orbit::UtcTime start = orbit::UtcFromCalendar(2020, 1, 2);
    orbit::UtcTime at = start;
    orbit::Observation look;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracker.Look(at, &look));
        benchmark::DoNotOptimize(look);
        at += std::chrono::seconds(1);
        if (at - start > std::chrono::hours(24)) at = start;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["looks_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Look);

// Every ISS pass of a day above 0 degrees from a station at 51 degrees north.
void BM_PassesOfADay(benchmark::State& state)
{
    orbit::SatelliteTracker tracker;
    tracker.Init(SetOf(kLeo), orbit::GroundStation{51.4543, -0.9781, 61.0}, 145.8e6);
    const orbit::UtcTime start = orbit::UtcFromCalendar(2020, 1, 2);
    std::vector<orbit::Pass> passes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracker.Passes(start, start + std::chrono::hours(24), 0.0, &passes));
    }
    state.counters["passes"] = static_cast<double>(passes.size());
}
BENCHMARK(BM_PassesOfADay)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
