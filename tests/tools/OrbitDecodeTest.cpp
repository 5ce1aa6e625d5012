// A pass whose carrier follows the Doppler shift of a low orbit, decoded with the
// AFC off: only the orbit's prediction keeps the detector on the carrier.
#include "SatelliteTracker.h"
#include "TestSignal.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

// The decoder and the TLE fixture path come from build-time definitions; the TLE's first set is
// the one the tests use.
const std::string kDecode = TELVAR_DECODE;
const std::string kIssTle = std::string(ORBIT_FIXTURES) + "/iss.tle";
constexpr double kDownlinkHz = 145.9e6;
const orbit::GroundStation kStation{49.73145, 8.95564, 150.0};

// Stderr is folded into the returned text, so refusals and progress lines can be searched along
// with the block summary.
std::string Decode(const std::string& arguments, int* status)
{
    std::string out;
    *status = RunCommand(kDecode + " " + arguments + " 2>&1", &out);
    return out;
}

class OrbitDecode : public ::testing::Test {
protected:
    // Five blocks around the highest point of the first pass after the TLE's epoch,
    // where the shift changes fastest; the tone starts at 2000 Hz.
    void SetUp() override
    {
        // The tracker is set up for the station and downlink frequency, then searches one day from
        // the TLE's epoch for the next pass. The recording starts 30 s before closest approach.
        std::vector<orbit::Tle> tles;
        orbit::TleError error;
        ASSERT_TRUE(orbit::ReadTleFile(kIssTle, &tles, &error)) << error.Text();
        ASSERT_EQ(tracker_.Init(tles.front(), kStation, kDownlinkHz), orbit::Sgp4Error::kNone);
        std::optional<orbit::Pass> pass;
        const orbit::UtcTime epoch = tracker_.Propagator().Epoch();
        ASSERT_EQ(tracker_.NextPass(epoch, orbit::AddSeconds(epoch, 86400), 30.0, &pass), orbit::Sgp4Error::kNone);
        ASSERT_TRUE(pass.has_value());
        start_ = orbit::AddSeconds(pass->tca, -30.0);

        // The tone starts at 2000 Hz, matching --freq in Common, so at t=0 the detector sits on
        // the carrier.
        CSampleBlockMaker maker(7, CSampleBlockMaker::DefaultStartUtc());
        std::vector<TelemetryBlock> blocks;
        for (char type : std::string("AEAEA")) blocks.push_back(maker.Make(type, 0.0));
        TestSignalSettings settings;
        settings.toneHz = 2000;
        settings.noise = true;
        settings.ebN0Db = 14.0;
        settings.seed = 3;
        // the carrier follows the orbit in steps of 50 ms
        const double atStartHz = DopplerAt(0.0);
        double previousHz = 0.0;
        // Each step carries only the change since the previous step, so the steps add up to the
        // shift relative to t=0. For example, cumulative shifts of −2 Hz and then −5 Hz give steps
        // of −2 and −3.
        for (double t = 0.05; t < 70.0; t += 0.05) {
            const double shiftHz = DopplerAt(t) - atStartHz;
            settings.steps.push_back({t, shiftHz - previousHz, 0.0});
            previousHz = shiftHz;
        }
        // The last cumulative shift, about 70 s into the pass; the first test requires it to be
        // below −1000 Hz.
        totalShiftHz_ = previousHz;
        CTestSignal signal(settings, blocks);
        std::vector<int16_t> samples;
        for (double v : signal.RenderAll()) samples.push_back(static_cast<int16_t>(std::lround(v)));
        testsupport::WaveContent wave;
        wave.data = testsupport::Pcm16(samples);
        testsupport::WriteFileBytes(Pass(), testsupport::MakeWaveBytes(wave));
    }

    double DopplerAt(double s)
    {
        orbit::Observation seen;
        // EXPECT rather than ASSERT, since this helper returns a value; a failed lookup is still
        // reported but returns whatever seen holds.
        EXPECT_EQ(tracker_.Look(orbit::AddSeconds(start_, s), &seen), orbit::Sgp4Error::kNone);
        return seen.dopplerHz;
    }
    std::string Pass() const { return dir_.File("pass.wav"); }
    std::string Common() const
    {
        // The start time is given to milliseconds, so the decoder's orbit lookup lines up with the
        // instants the signal was built from.
        return "'" + Pass() + "' --no-afc --freq 2000 --start-time " + orbit::FormatIso8601(start_, 3);
    }

    TempDir dir_;
    orbit::SatelliteTracker tracker_;
    orbit::UtcTime start_;
    double totalShiftHz_ = 0.0;
};

} // namespace

TEST_F(OrbitDecode, APassFollowingTheOrbitDecodesWithTheOrbitsDopplerAndTheAfcOff)
{
    ASSERT_LT(totalShiftHz_, -1000.0) << "the pass must move the carrier far beyond the detector's reach";
    int status = 0;
    // This run gets the same orbit, downlink and station the signal was built from; with the AFC
    // off, only the predicted Doppler can keep the detector on the carrier.
    const std::string followed = Decode(
        Common() + " --tle '" + kIssTle + "' --downlink 145900000 --latitude 49.73145 --longitude 8.95564", &status);
    EXPECT_EQ(status, 0) << followed;
    EXPECT_NE(followed.find("following the Doppler shift of ISS (ZARYA) (25544)"), std::string::npos) << followed;
    EXPECT_NE(followed.find("5 blocks: 5 good, 0 bad"), std::string::npos) << followed;

    // The same options without --tle: the carrier drifts away, so the decode must not report five
    // good blocks.
    const std::string unfollowed = Decode(Common(), &status);
    EXPECT_EQ(unfollowed.find("5 good"), std::string::npos)
        << "without the orbit the carrier runs away: " << unfollowed;
}

TEST_F(OrbitDecode, OrbitSettingsThatCannotWorkAreRefused)
{
    const std::string badTle = "ISS\n1 25544U 98067A   19366.82137887  .00016717  00000-0  10270-3 0  9128\n"
                               "2 25544  51.6392  96.6358 0005156  88.7140 271.4601 15.49497216  6061\n";
    // This set is kept in its own file so the error names the bad line's checksum and not the
    // shared fixture.
    testsupport::WriteFileBytes(dir_.File("bad.tle"), std::vector<uint8_t>(badTle.begin(), badTle.end()));
    const std::pair<std::string, std::string> cases[] = {
        {"--tle '" + dir_.File("bad.tle") + "' --downlink 145900000 --latitude 1 --longitude 2",
         "line 2: bad checksum"},
        {"--tle '" + kIssTle + "' --downlink 145900000", "--tle needs the station's place"},
        {"--tle '" + kIssTle + "' --latitude 1 --longitude 2", "--tle needs --downlink"},
        {"--tle '" + kIssTle + "' --satellite AO-7 --downlink 145900000 --latitude 1 --longitude 2",
         "has no satellite 'AO-7'"},
        {"--satellite 25544", "go with --tle"},
        {"--schedule yes", "--schedule is telvar-station's"},
    };
    // Every case is added after Common(), so each refusal comes from the orbit options alone and
    // must exit 1.
    for (const auto& [arguments, expected] : cases) {
        int status = 0;
        const std::string out = Decode(Common() + " " + arguments, &status);
        EXPECT_EQ(status, 1) << arguments;
        EXPECT_NE(out.find(expected), std::string::npos) << arguments << ": " << out;
    }
}
