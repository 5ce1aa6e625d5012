/*
 * Checks the navigation page formatter by building a zero block with a few chosen bytes set,
 * formatting it at the fixed clock, and matching pieces of the text. Most checks only require a
 * substring, so the order of sections and the text around a match are not tested. The exceptions
 * are the wheel lines, which are compared from "Wheel 1" to the end of the page, and the banner
 * prefixes. Cases that set no bytes pin what a block of all zeros reads as.
 */
#include "PageTestSupport.h"

#include <gtest/gtest.h>

using namespace pagetest;

namespace {

// Formats the navigation page of a zero block with the given bytes set. With good false, the page
// is formatted the way a block with a failed CRC would be.
std::string Navigation(const ByteValues& bytes, bool good = true)
{
    return FormatPage(&CPageFormatter::FormatNavigation, bytes, good);
}

} // namespace

TEST(NavigationPage, ConvertsReadings)
{
    // Each case starts again from a zero block, so a reading comes only from the bytes listed with
    // it. The {{}, ...} rows fix what zero bytes read as, such as a sun angle of 0.00 and the
    // large wheel 2 speed.
    ExpectPagesContain(&CPageFormatter::FormatNavigation,
                       {
                           {{{394, 3}}, "Sensitivity:57.00  mV    Pointing: none     \n"},
                           {{{394, 2}}, "Sensitivity:37.00  mV    "},
                           {{{401, 0x40}}, "Sun Angle: 50.77  deg.\n"},
                           {{{401, 0x80}}, "Sun Angle: -60.00 deg.\n"},
                           {{{401, 0xC0}}, "Sun Angle: -50.77 deg.\n"},
                           {{}, "Sun Angle: 0.00   deg.\n"},
                           {{{256, 100}}, "SEU: 7.81   RPM\n"},
                           {{{304, 255}, {305, 0}}, "Omni Up-X: 0.00  deg.      Up-Y: 90.00 deg.\n"},
                           {{{306, 0}, {307, 255}}, "Omni Down-X: 90.00 deg.    Down-Y: 0.00  deg.\n"},
                           {{{448, 0xFE}, {449, 0x5F}}, "Wheel 1 Power: OFF        Speed:    0.01 RPM"},
                           {{}, "Wheel 2 Power: OFF        Speed: 60626644.75 RPM"},
                           {{{452, 0xFE}, {453, 0xFF}}, "Wheel 3 Power: OFF        Speed: -3083.87 RPM"},
                           {{{310, 246}, {303, 200}}, "Angle Y-25: 9.46  deg.     Z-25: -31.50 deg.\n"},
                           {{{311, 255}, {309, 100}}, "Angle Y-45: -9.65 deg.     Z-45: -55.18 deg.\n"},
                           {{{415, 0x01}, {416, 0x01}, {417, 7}},
                            "SEU Sensor Mode: Spin     Magnet Sys: ON       \nMagnet Pwr: OFF      M-SOLL: 007\n"},
                           {{{400, 5}, {401, 200}, {402, 3}, {403, 250}},
                            "SS1 cnt:005     SS2 cnt:200     Threshold: 0.00 V\nSS-Flags: 003   Spin Count Raw: 250"},
                           {{{301, 0x80}}, "U//D Z:  Above Y-X Plane\n"},
                       });
}

TEST(NavigationPage, InfiniteSeuSpeedReadsInf)
{
    // A zero in byte 256 must print "inf" rather than a number or a crash. The line also shows the
    // spin count field that comes just before it.
    EXPECT_TRUE(Contains(Navigation({{256, 0}}), "Spin Count Raw: 000  SEU: inf    RPM\n"));
}

TEST(NavigationPage, PointingEdgeThresholdAndLiquidIgnitionFromByte454)
{
    // Low nibble of byte 454 set: pointing Side+Top and a positive edge.
    const std::string low = Navigation({{454, 0x0F}, {275, 89}});
    EXPECT_TRUE(Contains(low, "Pointing: Side+Top \nEdge: Positive    Lock Range: 000\n"));
    EXPECT_TRUE(Contains(low, "Threshold: 0.00 V\n"));
    // The liquid ignition section appears here and also in the last case, which shares bit 0x08 of
    // byte 454 with this one. In the high case below, that bit is clear and the section is absent.
    EXPECT_TRUE(Contains(low, "------------ L I Q U I D   I G N I T I O N   U N I T -------------\n"
                              "High Pressure:-197.10 Bar.        Low Pressure:  -1.24 Bar.\n"
                              "Motor Valve Position: Closed\n"
                              "--------------- R E A C T I O N"));

    // High nibble only: no pointing, negative edge, and the threshold reads 4.50 V instead of 0.00
    // V.
    const std::string high = Navigation({{454, 0xF0}, {275, 90}});
    EXPECT_TRUE(Contains(high, "Pointing: none     \nEdge: Negative    Lock Range: 000\n"));
    EXPECT_TRUE(Contains(high, "Threshold: 4.50 V\n"));
    EXPECT_FALSE(Contains(high, "L I Q U I D"));
    EXPECT_FALSE(Contains(high, "Motor Valve"));

    // Non-zero pressure bytes 276 and 277 move both readings off their zero-block values of
    // -197.10 and -1.24.
    EXPECT_TRUE(Contains(Navigation({{454, 0x08}, {275, 90}, {276, 100}, {277, 50}}),
                         "High Pressure:  36.96 Bar.        Low Pressure:   4.94 Bar.\nMotor Valve Position: Open\n"));
}

TEST(NavigationPage, SunSensorLinesAreGatedAbove245Independently)
{
    struct Gate {
        int sensor25;
        int sensor45;
    };
    // Steps each sensor across the 245/246 boundary while the other stays at 245. This shows that
    // one line can appear without the other, and that 255 shows both.
    for (const Gate gate : {Gate{245, 245}, Gate{246, 245}, Gate{245, 246}, Gate{255, 255}}) {
        const std::string page = Navigation({{310, gate.sensor25}, {311, gate.sensor45}});
        EXPECT_EQ(Contains(page, "Angle Y-25:"), gate.sensor25 > 245) << gate.sensor25;
        EXPECT_EQ(Contains(page, "Angle Y-45:"), gate.sensor45 > 245) << gate.sensor45;
    }
}

TEST(NavigationPage, PropulsionSectionOnlyWithItsBit)
{
    // 0xFB has every bit but 0x04 set, so no other bit may turn the section on.
    EXPECT_FALSE(Contains(Navigation({{473, 0xFB}}), "P R O P U L S I O N"));
    EXPECT_TRUE(Contains(
        Navigation(
            {{473, 0x04}, {385, 0x2A}, {257, 100}, {258, 100}, {259, 100}, {260, 250}, {261, 7}, {389, 100}, {390, 9}}),
        "------ E L E C T R O N I C   P R O P U L S I O N   U N I T--------\n"
        "                    Configuration: #2A\n"
        "Tank Pressure:   6.90 Bar.        Motor Pressure:   6.97 Bar.\n"
        "Motor Voltage:  42.20 V       Motor Current:   4.71 A\n"
        "Set Current:   6.68 A   Flow(analog): 7   Flow Rate: 9\n"
        "--------------- R E A C T I O N"));
}

TEST(NavigationPage, WheelSyncShownOnlyForPoweredWheels)
{
    // Bits 0x01 and 0x04 of byte 391 power wheels 1 and 3. Wheel 2 stays off, so its line must end
    // without a Sync field.
    const std::string page = Navigation({{391, 0x05}, {474, 0x04}});
    // Compares from the first wheel line to the end of the page, so the page must end right after
    // wheel 3's Sync text.
    const std::string wheelsFrom = page.substr(page.find("Wheel 1"));
    EXPECT_EQ(wheelsFrom, "Wheel 1 Power: ON         Speed: 60626644.75 RPM    Sync: YES      \n"
                          "Wheel 2 Power: OFF        Speed: 60626644.75 RPM\n"
                          "Wheel 3 Power: ON         Speed: 60626644.75 RPM    Sync: NO       ");
}

TEST(NavigationPage, Banners)
{
    // Both banners have the same length: "Bad CRC" overwrites banner characters instead of adding
    // to them, and the body still begins with a blank line.
    const std::string good = "+=+=+=+=+=+=+=+=+=+=  N A V I G A T I O N   +=+=+=+=+=+=+=+=+=+=\n\n---";
    const std::string bad = "+=+=+Bad CRC+=+=+=+=  N A V I G A T I O N   +=+=+=+Bad CRC+=+=+=\n\n---";
    EXPECT_EQ(Navigation({}).substr(0, good.size()), good);
    EXPECT_EQ(Navigation({}, false).substr(0, bad.size()), bad);
}
