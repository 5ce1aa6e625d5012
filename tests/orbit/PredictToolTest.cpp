// telvar-predict run as a user runs it, on the TLE fixtures.
#include "OrbitTestSupport.h"
#include "SatelliteTracker.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace orbit;
using namespace orbittest;
using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

// Path of the tool under test, set at build time.
const std::string kPredict = TELVAR_PREDICT;
const std::string kIss = kFixtures + "/iss.tle";
const std::string kSatellites = kFixtures + "/satellites.tle";
// The same station twice, as --station text for the tool and as a value for the in-process
// tracker; the comparisons below hold only while the two agree.
const std::string kStation = "51.4543,-0.9781,61";
const GroundStation kStationValue{51.4543, -0.9781, 61.0};

// Standard output alone (stderr to a file of its own); the exit status.
int Predict(const std::string& arguments, std::string* out, std::string* err = nullptr)
{
    TempDir dir;
    // The braces group the tool's run so the 2> redirect sends only its stderr to a file in the
    // temporary directory, leaving stdout alone in out; that file is read back into err before
    // returning.
    const int status = RunCommand("{ " + kPredict + " " + arguments + " 2>" + dir.File("err") + "; }", out);
    if (err) {
        const auto bytes = testsupport::ReadFileBytes(dir.File("err"));
        err->assign(bytes.begin(), bytes.end());
    }
    return status;
}

// Splits each line at commas, with no quoting; every line becomes a row, the header included, so a
// run of n times gives n + 1 rows.
std::vector<std::vector<std::string>> Csv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream columns(line);
        for (std::string field; std::getline(columns, field, ',');) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// An empty part is found in any text, so cases expecting "" pass whatever stderr says.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PredictTool, LookPrintsTheTrackersAnswersEveryStep)
{
    std::string out;
    ASSERT_EQ(Predict("look --tle " + kIss + " --station " + kStation +
                          " --start 2020-01-02T06:00:00Z --minutes 10 --step 60 --freq 145800000",
                      &out),
              0)
        << out;
    const auto rows = Csv(out);
    // Ten minutes at 60-second steps give 11 times, 0 to 10 minutes inclusive, plus the header.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(out.substr(0, out.find('\n')), "utc,azimuth_deg,elevation_deg,range_km,range_rate_km_s,doppler_hz");
    SatelliteTracker tracker;
    ASSERT_EQ(tracker.Init(FixtureSet("iss.tle"), kStationValue, 145.8e6), Sgp4Error::kNone);
    for (size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 6u);
        // Row i is i - 1 minutes after 06:00, so row 1 is 06:00:00 and row 11 is 06:10:00.
        const UtcTime at = UtcFromCalendar(2020, 1, 2, 6 * 3600.0 + 60.0 * static_cast<double>(i - 1));
        EXPECT_EQ(rows[i][0], FormatIso8601(at));
        Observation look;
        ASSERT_EQ(tracker.Look(at, &look), Sgp4Error::kNone);
        EXPECT_NEAR(std::stod(rows[i][1]), look.azimuthDeg, 0.0006);
        EXPECT_NEAR(std::stod(rows[i][2]), look.elevationDeg, 0.0006);
        EXPECT_NEAR(std::stod(rows[i][3]), look.rangeKm, 0.0006);
        EXPECT_NEAR(std::stod(rows[i][4]), look.rangeRateKmPerS, 1e-6);
        EXPECT_NEAR(std::stod(rows[i][5]), look.dopplerHz, 0.06);
    }
    // fractions of a second show when the times have them
    ASSERT_EQ(
        Predict("look --tle " + kIss + " --station " + kStation + " --start 2020-01-02T06:00:00.5Z --minutes 0.05",
                &out),
        0);
    // --minutes 0.05 is three seconds from 06:00:00.5; row 1 is the first time, shown with its
    // milliseconds.
    EXPECT_EQ(Csv(out)[1][0], "2020-01-02T06:00:00.500Z");
    EXPECT_EQ(Csv(out)[1][5], "0.0"); // no downlink frequency, no shift
}

TEST(PredictTool, PassesOfTheChosenSatellite)
{
    std::string out;
    // The ISS is chosen by name from the three-set file and then compared with a tracker read from
    // iss.tle, which relies on both fixtures holding the same ISS set.
    ASSERT_EQ(Predict("passes --tle " + kSatellites + " --satellite ISS --station " + kStation +
                          " --start 2020-01-02T00:00:00Z --days 1 --min-elevation 5",
                      &out),
              0)
        << out;
    const auto rows = Csv(out);
    EXPECT_EQ(out.substr(0, out.find('\n')), "aos_utc,tca_utc,los_utc,max_elevation_deg");
    SatelliteTracker tracker;
    // Passes need no downlink, so the tracker is set up with frequency 0.
    ASSERT_EQ(tracker.Init(FixtureSet("iss.tle"), kStationValue, 0.0), Sgp4Error::kNone);
    std::vector<Pass> passes;
    const UtcTime start = UtcFromCalendar(2020, 1, 2);
    ASSERT_EQ(tracker.Passes(start, AddSeconds(start, 86400.0), 5.0, &passes), Sgp4Error::kNone);
    // One row per pass plus the header; the exact string matches below require the tool to write
    // times as FormatIso8601 does.
    ASSERT_EQ(rows.size(), passes.size() + 1);
    ASSERT_GE(passes.size(), 2u);
    for (size_t i = 0; i < passes.size(); ++i) {
        ASSERT_EQ(rows[i + 1].size(), 4u);
        EXPECT_EQ(rows[i + 1][0], FormatIso8601(passes[i].aos));
        EXPECT_EQ(rows[i + 1][1], FormatIso8601(passes[i].tca));
        EXPECT_EQ(rows[i + 1][2], FormatIso8601(passes[i].los));
        EXPECT_NEAR(std::stod(rows[i + 1][3]), passes[i].maxElevationDeg, 0.006);
        // Every reported pass reaches the --min-elevation of 5 degrees.
        EXPECT_GE(passes[i].maxElevationDeg, 5.0);
    }
}

TEST(PredictTool, TemeInTheFormOfTheVerificationOutput)
{
    std::string out;
    ASSERT_EQ(
        Predict("teme --tle " + kSatellites + " --satellite 28057 --minutes-from 0 --minutes-to 1000 --step 360", &out),
        0)
        << out;
    const auto rows = Csv(out);
    EXPECT_EQ(out.substr(0, out.find('\n')), "tsince_min,x_km,y_km,z_km,vx_km_s,vy_km_s,vz_km_s");
    ASSERT_EQ(rows.size(), 5u); // 0, 360, 720 and the end, 1000
    Sgp4Propagator propagator;
    std::vector<Tle> tles;
    TleError error;
    ASSERT_TRUE(ReadTleFile(kSatellites, &tles, &error));
    // FindTles returns pointers into the read sets; the first match for 28057 seeds the
    // propagator.
    ASSERT_EQ(propagator.Init(*FindTles(tles, "28057").front()), Sgp4Error::kNone);
    const double times[] = {0.0, 360.0, 720.0, 1000.0};
    for (size_t i = 0; i < 4; ++i) {
        TemeState state;
        ASSERT_EQ(propagator.Propagate(times[i], &state), Sgp4Error::kNone);
        ASSERT_EQ(rows[i + 1].size(), 7u);
        // The minutes must read back exactly, 0, 360, 720 and 1000, before three of the columns
        // are spot-checked.
        EXPECT_EQ(std::stod(rows[i + 1][0]), times[i]);
        EXPECT_NEAR(std::stod(rows[i + 1][1]), state.positionKm.x, 1e-8);
        EXPECT_NEAR(std::stod(rows[i + 1][3]), state.positionKm.z, 1e-8);
        EXPECT_NEAR(std::stod(rows[i + 1][5]), state.velocityKmPerS.y, 1e-9);
    }
    // CBERS 2 is a case of the verification set: the tool prints the published states
    std::string why;
    // The comparison with the propagator above has already run when this skips.
    if (!ReferenceAvailable(&why)) GTEST_SKIP() << why;
    std::ifstream published(kSgp4Package + "tcppver.out");
    std::string line;
    // rfind(..., 0) == 0 is a starts-with test: lines are skipped until the header of case 28057.
    while (std::getline(published, line) && line.rfind("28057 xx", 0) != 0) {
    }
    int matched = 0;
    // Values are read until the next line holding "xx", the header of the following case, or until
    // the end of the file.
    while (std::getline(published, line) && line.find("xx") == std::string::npos) {
        std::istringstream values(line);
        std::vector<std::string> fields(7);
        // The first seven blank-separated fields: minutes since epoch, then position and velocity.
        for (std::string& field : fields) values >> field;
        for (size_t i = 1; i < rows.size(); ++i) {
            if (std::stod(rows[i][0]) != std::stod(fields[0])) continue;
            // to a millimetre and a micrometre a second, a few units of the last digit
            for (size_t j = 1; j < 7; ++j)
                EXPECT_NEAR(std::stod(rows[i][j]), std::stod(fields[j]), j <= 3 ? 1e-6 : 1e-9);
            ++matched;
        }
    }
    EXPECT_EQ(matched, 3); // 0, 360 and 720 minutes
}

TEST(PredictTool, TemeStopsWhereTheOrbitCannotBePropagated)
{
    TempDir dir;
    // the verification set's sub-orbital case: it decays within the hour
    const std::string text = "1 28872U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534\n"
                             "2 28872  96.4736 157.9986 0303955 244.0492 110.6523 16.46015938 10708\n";
    testsupport::WriteFileBytes(dir.File("decaying.tle"), std::vector<uint8_t>(text.begin(), text.end()));
    std::string out, err;
    // Status 1 marks the failure, yet the rows printed before it stay on stdout.
    EXPECT_EQ(Predict("teme --tle " + dir.File("decaying.tle") + " --minutes-to 60 --step 5", &out, &err), 1);
    // Steps of 5 minutes from 0 to 50 give 11 rows plus the header; 55 is the first time that
    // fails, and the message names it.
    EXPECT_EQ(Csv(out).size(), 12u); // the header and 0 to 50 minutes
    EXPECT_TRUE(Contains(err, "28872 cannot be predicted 55 minutes from its epoch: the satellite has decayed")) << err;
}

TEST(PredictTool, ChoosingTheSatellite)
{
    struct Case {
        std::string arguments;
        int status;
        const char* told;
    };
    // --minutes-to 0 keeps each successful run to a single time.
    const std::string teme = "teme --minutes-to 0 --tle ";
    // The three failures name the problem and the candidates. The three successes pick by
    // lower-case name, by catalogue number, or from a file of one set; they expect "" and so check
    // only the status.
    const Case cases[] = {
        {teme + kSatellites, 1,
         "satellites.tle holds 3 satellites; choose one with --satellite: ISS (ZARYA) (25544), CBERS 2 (28057), "
         "MOLNIYA 1-83 (21897)"},
        {teme + kSatellites + " --satellite 'SO-50'", 1, "has no satellite 'SO-50'; it holds ISS (ZARYA) (25544)"},
        {teme + kSatellites + " --satellite a", 1, "'a' means more than one satellite"},
        {teme + kSatellites + " --satellite 'molniya 1-83'", 0, ""},
        {teme + kSatellites + " --satellite 21897", 0, ""},
        {teme + kIss, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string out, err;
        EXPECT_EQ(Predict(c.arguments, &out, &err), c.status) << err;
        EXPECT_TRUE(Contains(err, c.told)) << err;
    }
}

TEST(PredictTool, UnusableFilesAndWrongOptions)
{
    TempDir dir;
    std::string bad = "ISS (ZARYA)\n1 25544U 98067A   19366.82137887  .00016717  00000-0  10270-3 0  9129\n"
                      "2 25544  51.6392  96.6358 0005156  88.7140 271.4601 15.49497216  6062\n";
    testsupport::WriteFileBytes(dir.File("bad.tle"), std::vector<uint8_t>(bad.begin(), bad.end()));
    const std::string look = "look --station " + kStation + " --tle ";
    struct Case {
        std::string arguments;
        const char* told;
    };
    // Each case breaks one thing: the file, the command, the station in three forms (too few
    // fields, latitude 91, a letter), the start time, a step or range value, an option that does
    // not go with the command, or a station given two ways.
    const Case cases[] = {
        {look + dir.File("bad.tle"), "bad.tle: line 3: bad checksum: column 69 says 2"},
        {look + dir.File("none.tle"), "none.tle: No such file or directory"},
        {"look --station " + kStation, "no --tle file given"},
        {"--tle " + kIss, "no command given"},
        {"predict --tle " + kIss, "unknown command 'predict'"},
        {"look passes --tle " + kIss, "one command at a time"},
        {"look --tle " + kIss, "no station given"},
        {"look --tle " + kIss + " --station 51.5,-0.9", "--station needs LAT,LON,ALT_M"},
        {"look --tle " + kIss + " --station 91,0,0", "--station needs LAT,LON,ALT_M"},
        {"look --tle " + kIss + " --station 51.5,x,0", "--station needs LAT,LON,ALT_M"},
        {look + kIss + " --start 2020-01-02T06:00:00", "--start: '2020-01-02T06:00:00' has no time zone"},
        {look + kIss + " --start yesterday", "--start: 'yesterday' is not a UTC time"},
        {look + kIss + " --step 0", "--step needs a number above 0"},
        {look + kIss + " --minutes -5", "--minutes needs a number from 0 to"},
        {look + kIss + " --days 2", "--days does not go with look"},
        {"teme --tle " + kIss + " --station " + kStation, "--station does not go with teme"},
        {"passes --tle " + kIss + " --station " + kStation + " --step 10", "--step does not go with passes"},
        {"passes --tle " + kIss + " --station " + kStation + " --min-elevation 95", "--min-elevation needs a number"},
        {"teme --tle " + kIss + " --minutes-from 10 --minutes-to 5", "--minutes-to is before --minutes-from"},
        {look + kIss + " --mode fast", "--mode needs improved or afspc"},
        {look + kIss + " --bogus", "unknown option --bogus"},
        {look + kIss + " --latitude 51", "give the station either as --station or as --latitude"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string out, err;
        // Every case exits with status 1, puts its message on stderr and prints nothing on stdout,
        // so no partial CSV follows a refused option.
        EXPECT_EQ(Predict(c.arguments, &out, &err), 1);
        EXPECT_TRUE(Contains(err, c.told)) << err;
        EXPECT_TRUE(out.empty()) << out;
    }
}

TEST(PredictTool, HelpVersionAndTheStationByParts)
{
    std::string out;
    ASSERT_EQ(Predict("--help", &out), 0);
    // --help writes its usage to stdout with status 0.
    EXPECT_TRUE(Contains(out, "Usage: telvar-predict look"));
    ASSERT_EQ(Predict("--version", &out), 0);
    // The version line begins with the tool's name and a blank.
    EXPECT_EQ(out.rfind("telvar-predict ", 0), 0u);
    std::string byParts;
    // Latitude, longitude and altitude as separate options with --downlink 435e6, against
    // --station, --start= and --freq 435000000; identical stdout shows that each pair of spellings
    // gives the same run.
    ASSERT_EQ(Predict("look --tle " + kIss +
                          " --latitude 51.4543 --longitude -0.9781 --altitude 61"
                          " --start 2020-01-02T06:00:00Z --minutes 1 --mode afspc --downlink 435e6",
                      &byParts),
              0);
    ASSERT_EQ(Predict("look --tle " + kIss + " --station " + kStation +
                          " --start=2020-01-02T06:00:00Z --minutes 1 --mode afspc --freq 435000000",
                      &out),
              0);
    EXPECT_EQ(byParts, out);
}

} // namespace
