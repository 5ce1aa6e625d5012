// Following a known frequency plan block by block: the detector's whole-hertz moves and
// a radio's whole Hz/s rates both keep within a hertz or so of the plan over a pass.
#include "FrequencyPlan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The Doppler shift of a low pass around its highest point: fast and changing rate.
class PassPlan final : public FrequencyPlan {
public:
    double ShiftHzAt(double s) override { return -3000.0 * std::tanh((s - 120.0) / 60.0); }
};

constexpr double kBlockS = 2048.0 / 8000.0;

} // namespace

TEST(PlanFollower, DetectorMovesAndRadioRatesAddUpToThePlan)
{
    PassPlan plan;
    CPlanFollower detector, radio;
    detector.Reset();
    radio.Reset();
    int detectorHz = 0;
    double radioHz = plan.ShiftHzAt(0.0);
    double worstRadioErrorHz = 0.0;
    for (int block = 0; block < 1000; ++block) {
        const double startS = block * kBlockS;
        detectorHz += detector.DetectorShiftHz(plan, startS + kBlockS / 2);
        EXPECT_LE(std::abs(detectorHz - plan.ShiftHzAt(startS + kBlockS / 2)), 0.5) << block;
        radioHz += radio.RigRateHzPerS(plan, startS, kBlockS) * kBlockS;
        worstRadioErrorHz = std::max(worstRadioErrorHz, std::abs(radioHz - plan.ShiftHzAt(startS + kBlockS)));
    }
    // whole Hz/s over a quarter second leave at most an eighth of a hertz each block, never summed up
    EXPECT_LE(worstRadioErrorHz, 0.13);
}

TEST(PlanFollower, AResetStartsAgainFromTheSpotThePlanStandsOn)
{
    PassPlan plan;
    CPlanFollower follower;
    follower.DetectorShiftHz(plan, 100.0);
    follower.Reset();
    EXPECT_EQ(follower.DetectorShiftHz(plan, 0.0), static_cast<int>(std::lround(plan.ShiftHzAt(0.0))));
    EXPECT_EQ(follower.RigRateHzPerS(plan, 0.0, 1.0),
              static_cast<int>(std::lround(plan.ShiftHzAt(1.0) - plan.ShiftHzAt(0.0))));
}

// The desktop program tells the orbit's shift once a second: the receive follows its
// changes from the first value told, and stays put while not following.
TEST(ToldShiftPlan, FollowsTheChangesFromTheFirstValueToldAndHoldsWhileNotFollowing)
{
    CToldShiftPlan plan;
    plan.Begin();
    EXPECT_EQ(plan.ShiftHzAt(0.0), 0.0) << "nothing told yet";
    plan.Tell(2950.0, true);
    EXPECT_EQ(plan.ShiftHzAt(0.3), 0.0) << "the first value told is the start";
    plan.Tell(2850.0, true);
    EXPECT_EQ(plan.ShiftHzAt(1.3), -100.0);
    plan.Tell(2000.0, false);
    EXPECT_FALSE(plan.Following()) << "the receiver then leaves the detector and a radio's manual rate alone";
    EXPECT_EQ(plan.ShiftHzAt(2.3), -100.0) << "not following: held";
    plan.Tell(1900.0, true);
    EXPECT_EQ(plan.ShiftHzAt(3.3), -100.0) << "following again starts from the carrier's place";
    plan.Tell(1850.0, true);
    EXPECT_EQ(plan.ShiftHzAt(4.3), -150.0);
    plan.Begin();
    plan.Tell(1800.0, true);
    EXPECT_EQ(plan.ShiftHzAt(0.0), 0.0) << "a new receive starts from its own start";
}
