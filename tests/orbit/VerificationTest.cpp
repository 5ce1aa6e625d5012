// The published verification set of SGP4/SDP4: the element sets of SGP4-VER.TLE
// (each with its start, stop and step in minutes after line 2) and the reference
// program's output for them, tcppver.out, as python3-sgp4 ships both.
#include "OrbitTestSupport.h"
#include "Sgp4.h"
#include "TestSupport.h"
#include "Tle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

using namespace orbit;
using namespace orbittest;

namespace {

constexpr double kPositionToleranceKm = 1e-3;     // 1 m
constexpr double kVelocityToleranceKmPerS = 1e-6; // 1 mm/s

struct Row {
    double tsince;
    Vector3 r;
    Vector3 v;
};

struct VerificationCase {
    std::string line1, line2; // 69 columns each
    double startMin, stopMin, stepMin;
    int number; // as the output's header names it
    std::vector<Row> rows;
};

// The cases the reference refuses, where and with which code; its output for a case
// stops before that time.
struct Refusal {
    int number;
    double startMin; // 20413 appears twice
    double atMin;
    Sgp4Error error;
};

const Refusal kRefusals[] = {
    {22312, 54.2028672, 494.2028672, Sgp4Error::kMeanEccentricity}, // drag drives the eccentricity below 0
    {28350, 0.0, 1560.0, Sgp4Error::kMeanEccentricity},
    {28872, 0.0, 55.0, Sgp4Error::kDecayed}, // sub-orbital, lost within the hour
    {29141, 0.0, 440.0, Sgp4Error::kDecayed},
    {33333, 0.0, 25.0, Sgp4Error::kSemiLatusRectum},
    // refused at its epoch; the reference printed the case before's last state for it
    {33334, 0.0, 0.0, Sgp4Error::kPerturbedEccentricity},
    {20413, 1844000.0, 1844345.0, Sgp4Error::kDecayed},
};

// The cases made by hand to provoke refusals: their lines were edited without
// their checksums.
const int kHandEdited[] = {33333, 33334, 33335};

std::string WithoutCarriageReturn(std::string line)
{
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::vector<VerificationCase> ReadVerificationSet()
{
    std::vector<VerificationCase> cases;
    std::ifstream tles(kSgp4Package + "SGP4-VER.TLE");
    std::string line1;
    for (std::string line; std::getline(tles, line);) {
        line = WithoutCarriageReturn(line);
        if (line.rfind("1 ", 0) == 0) line1 = line;
        if (line.rfind("2 ", 0) != 0) continue;
        VerificationCase c;
        c.line1 = line1.substr(0, 69);
        c.line2 = line.substr(0, 69);
        std::istringstream times(line.substr(69));
        times >> c.startMin >> c.stopMin >> c.stepMin;
        cases.push_back(c);
    }
    std::ifstream output(kSgp4Package + "tcppver.out");
    size_t index = 0;
    bool first = true;
    for (std::string line; std::getline(output, line);) {
        line = WithoutCarriageReturn(line);
        if (line.find("xx") != std::string::npos) {
            if (!first) ++index;
            first = false;
            if (index < cases.size()) cases[index].number = std::stoi(line);
            continue;
        }
        std::istringstream values(line);
        Row row{};
        if (index < cases.size() &&
            values >> row.tsince >> row.r.x >> row.r.y >> row.r.z >> row.v.x >> row.v.y >> row.v.z) {
            cases[index].rows.push_back(row);
        }
    }
    return cases;
}

const Refusal* RefusalOf(const VerificationCase& c)
{
    for (const Refusal& r : kRefusals) {
        if (r.number == c.number && std::fabs(r.startMin - c.startMin) < 1e-6) return &r;
    }
    return nullptr;
}

bool IsHandEdited(int number) { return std::count(std::begin(kHandEdited), std::end(kHandEdited), number) > 0; }

// The case's set; the hand-edited cases with their checksums made right.
Tle SetOf(const VerificationCase& c)
{
    Tle tle;
    TleError error;
    if (!ParseTleLines(c.line1, c.line2, &tle, &error)) {
        EXPECT_TRUE(IsHandEdited(c.number)) << c.number << ": " << error.Text();
        EXPECT_EQ(error.problem, TleProblem::kBadChecksum) << error.Text();
        EXPECT_TRUE(ParseTleLines(WithChecksum(c.line1), WithChecksum(c.line2), &tle, &error)) << error.Text();
    } else {
        EXPECT_FALSE(IsHandEdited(c.number)) << c.number << " was expected to fail its checksum";
    }
    return tle;
}

double Distance(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

class VerificationSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!ReferenceAvailable(&why)) GTEST_SKIP() << why;
        cases_ = ReadVerificationSet();
        ASSERT_EQ(cases_.size(), 33u);
    }
    std::vector<VerificationCase> cases_;
};

TEST_F(VerificationSet, EveryCaseAgreesWithTheReferenceOrIsRefusedAsThere)
{
    double worstPositionKm = 0.0;
    double worstVelocityKmPerS = 0.0;
    int rowsCompared = 0;
    int refused = 0;
    for (const VerificationCase& c : cases_) {
        SCOPED_TRACE("case " + std::to_string(c.number));
        const Tle tle = SetOf(c);
        EXPECT_EQ(tle.catalogueNumber, c.number);
        Sgp4Propagator propagator;
        propagator.Init(tle);
        const Refusal* refusal = RefusalOf(c);
        const bool refusedAtEpoch = refusal && refusal->atMin == 0.0;
        for (const Row& row : c.rows) {
            if (refusedAtEpoch) break;
            TemeState state;
            ASSERT_EQ(propagator.Propagate(row.tsince, &state), Sgp4Error::kNone) << "at " << row.tsince << " min";
            const double dr = Distance(state.positionKm, row.r);
            const double dv = Distance(state.velocityKmPerS, row.v);
            EXPECT_LE(dr, kPositionToleranceKm) << "at " << row.tsince << " min";
            EXPECT_LE(dv, kVelocityToleranceKmPerS) << "at " << row.tsince << " min";
            worstPositionKm = std::max(worstPositionKm, dr);
            worstVelocityKmPerS = std::max(worstVelocityKmPerS, dv);
            ++rowsCompared;
        }
        if (refusal) {
            // the reference's output ends one step before the refusal
            if (!refusedAtEpoch) {
                EXPECT_NEAR(c.rows.back().tsince + c.stepMin, refusal->atMin, 1e-6);
            }
            TemeState state;
            EXPECT_EQ(propagator.Propagate(refusal->atMin, &state), refusal->error);
            ++refused;
        } else {
            EXPECT_NEAR(c.rows.back().tsince, c.stopMin, 1e-6) << "the reference propagated the whole span";
        }
    }
    EXPECT_EQ(refused, static_cast<int>(std::size(kRefusals)));
    EXPECT_EQ(rowsCompared, 666);
    std::printf("verification set: %d states compared, largest differences %.3g mm and %.3g mm/s\n", rowsCompared,
                worstPositionKm * 1e6, worstVelocityKmPerS * 1e6);
}

// The AFSPC mode has no published output of its own: python3-sgp4's propagator in
// that mode is the second reading, over the same cases and times.
TEST_F(VerificationSet, AfspcModeAgreesWithPythonSgp4)
{
    std::string output;
    ASSERT_EQ(
        testsupport::RunCommand(kPython + " " + kReferenceScript + " afspc " + kSgp4Package + "SGP4-VER.TLE", &output),
        0)
        << output;
    std::vector<Sgp4Propagator> afspc(cases_.size());
    std::vector<Sgp4Propagator> improved(cases_.size());
    for (size_t i = 0; i < cases_.size(); ++i) {
        const Tle tle = SetOf(cases_[i]);
        afspc[i].Init(tle, Sgp4Mode::kAfspc);
        improved[i].Init(tle, Sgp4Mode::kImproved);
    }
    int compared = 0;
    int errors = 0;
    double largestModeDifferenceKm = 0.0;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        size_t index = 0;
        double tsince = 0.0;
        std::string third;
        ASSERT_TRUE(words >> index >> tsince >> third) << line;
        ASSERT_LT(index, cases_.size());
        SCOPED_TRACE("case " + std::to_string(cases_[index].number) + " at " + std::to_string(tsince) + " min");
        TemeState state;
        const Sgp4Error error = afspc[index].Propagate(tsince, &state);
        if (third == "error") {
            int code = 0;
            words >> code;
            EXPECT_EQ(static_cast<int>(error), code);
            ++errors;
            continue;
        }
        ASSERT_EQ(error, Sgp4Error::kNone);
        Vector3 r{std::stod(third), 0, 0}, v;
        words >> r.y >> r.z >> v.x >> v.y >> v.z;
        EXPECT_LE(Distance(state.positionKm, r), kPositionToleranceKm);
        EXPECT_LE(Distance(state.velocityKmPerS, v), kVelocityToleranceKmPerS);
        TemeState other;
        if (improved[index].Propagate(tsince, &other) == Sgp4Error::kNone) {
            largestModeDifferenceKm = std::max(largestModeDifferenceKm, Distance(state.positionKm, other.positionKm));
        }
        ++compared;
    }
    EXPECT_GT(compared, 600);
    EXPECT_EQ(errors, 7);
    // the modes differ by far more than the tolerance, so that the comparison tells them apart
    EXPECT_GT(largestModeDifferenceKm, 100 * kPositionToleranceKm);
    std::printf("AFSPC mode: %d states compared; it differs from the improved mode by up to %.3g km\n", compared,
                largestModeDifferenceKm);
}

// The resonance integration restarts or continues from its last step by the times
// asked for; the answer must not depend on the order of the questions.
TEST_F(VerificationSet, DeepSpaceOrbitsDoNotDependOnTheOrderOfTimes)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> minutes(-5000.0, 20000.0);
    int deepSpace = 0;
    for (const VerificationCase& c : cases_) {
        const Tle tle = SetOf(c);
        Sgp4Propagator kept;
        kept.Init(tle);
        if (!kept.IsDeepSpace() || RefusalOf(c)) continue;
        ++deepSpace;
        SCOPED_TRACE("case " + std::to_string(c.number));
        for (int i = 0; i < 40; ++i) {
            const double t = i % 10 == 0 ? 0.0 : minutes(random);
            Sgp4Propagator fresh;
            fresh.Init(tle);
            TemeState a, b;
            const Sgp4Error errorKept = kept.Propagate(t, &a);
            ASSERT_EQ(errorKept, fresh.Propagate(t, &b)) << "at " << t;
            if (errorKept != Sgp4Error::kNone) continue;
            EXPECT_EQ(Distance(a.positionKm, b.positionKm), 0.0) << "at " << t;
            EXPECT_EQ(Distance(a.velocityKmPerS, b.velocityKmPerS), 0.0) << "at " << t;
        }
    }
    EXPECT_GE(deepSpace, 15);
}

} // namespace
