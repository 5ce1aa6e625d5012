/*
 * Checks the temperature and power pages. Most temperature readings share one curve, and a few
 * X-band readings use a decreasing curve. The power page shows offsets that wrap at set raw
 * values, switch states, scaled readings in fixed-width columns, and raw bytes in brackets. Blocks
 * are zero with chosen bytes set, or filled with one value through AllBytes.
 */
#include "PageTestSupport.h"

#include <gtest/gtest.h>

using namespace pagetest;

namespace {

// A block in which every one of the 512 bytes holds value.
ByteValues AllBytes(int value)
{
    ByteValues bytes;
    for (int i = 0; i < 512; ++i) bytes.push_back({i, value});
    return bytes;
}

std::string Power(const ByteValues& bytes) { return FormatPage(&CPageFormatter::FormatPower, bytes); }

} // namespace

TEST(TemperaturePage, CommonAndXBandCurvesAtTheEndsOfTheRange)
{
    const std::string zero = FormatPage(&CPageFormatter::FormatTemperatures, AllBytes(0));
    // With every byte at 0, 45 readings show the common curve's lowest value and 2 show the X-band
    // curve's value. The counts include the trailing space, so the two values are not confused
    // with other text.
    EXPECT_EQ(CountOf(zero, "-69.70 "), 45);
    EXPECT_EQ(CountOf(zero, "103.80 "), 2);
    EXPECT_TRUE(Contains(zero, "S2 Tx: -69.70     X Tx: 103.80      TWTA X Tx: 103.80 \n"));

    // At 255 the ends swap: the common curve reaches 98.35 while the X-band curve falls to -1.52.
    const std::string full = FormatPage(&CPageFormatter::FormatTemperatures, AllBytes(255));
    EXPECT_EQ(CountOf(full, "98.35  "), 45);
    EXPECT_EQ(CountOf(full, "-1.52  "), 2);
}

TEST(TemperaturePage, EachReadingComesFromItsOwnByte)
{
    // byte 100 reads -3.80; X byte 100 reads 62.50; the neighbours stay at -69.70
    EXPECT_TRUE(Contains(FormatPage(&CPageFormatter::FormatTemperatures, {{361, 100}, {340, 100}}),
                         "HP1+X-Y: -3.80    HP2+X+Y: -69.70   HP2+X-Y: -69.70   HP2-X: -3.80  \n"));
    // Byte 300 at 100 leaves X Tx at its zero value of 103.80, while TWTA X Tx reads 62.50 on the
    // X-band curve.
    EXPECT_TRUE(Contains(FormatPage(&CPageFormatter::FormatTemperatures, {{300, 100}, {342, 100}}),
                         "X Tx: 103.80      TWTA X Tx: 62.50  \n"));
    // Byte 342 alone moves S2-C to the common-curve value for 100.
    EXPECT_TRUE(Contains(FormatPage(&CPageFormatter::FormatTemperatures, {{342, 100}}), "S2-C: -3.80  \n"));
}

TEST(TemperaturePage, BannerAndEnd)
{
    const std::string bad = FormatPage(&CPageFormatter::FormatTemperatures, {}, false);
    const std::string banner = "+=+=+Bad CRC+=+=+=  T E M P E R A T U R E S   +=+=+Bad CRC+=+=+=\n\n";
    EXPECT_EQ(bad.substr(0, banner.size()), banner);
    // The page ends with the S2-C reading and a newline.
    EXPECT_TRUE(EndsWith(bad, "\nS1-HF: -69.70     S2-C: -69.70 \n"));
}

TEST(PowerPage, OffsetsWrapAtTheirThresholds)
{
    // Byte 396 jumps between 63 and 64, and byte 397 between 127 and 128. Raw values on either
    // side of each jump give very different volts.
    ExpectPagesContain(&CPageFormatter::FormatPower, {
                                                         {{{396, 63}}, "Bat Voltage Offset:  30.52V\n"},
                                                         {{{396, 64}}, "Bat Voltage Offset:  20.32V\n"},
                                                         {{{396, 255}}, "Bat Voltage Offset:  27.96V\n"},
                                                         {{{397, 127}}, "BCR-1 Array Voltage Offset:  32.70V\n"},
                                                         {{{397, 128}}, "BCR-1 Array Voltage Offset:   7.20V\n"},
                                                         {{{397, 0}}, "BCR-1 Array Voltage Offset:  20.00V\n"},
                                                         {{{398, 200}}, "BCR-2 Array Voltage Offset:  14.40V\n"},
                                                         {{{399, 255}}, "BCR-3 Array Voltage Offset:  19.90V\n"},
                                                     });
}

TEST(PowerPage, SwitchTexts)
{
    // The two low bits of byte 395 choose the battery text: none set gives Main+Aux, 1 gives Main,
    // 2 gives Aux, and both give a dash. Bits 0x0C switch the charger and the aux heater.
    ExpectPagesContain(&CPageFormatter::FormatPower,
                       {
                           {{{395, 0x00}}, "Batteries: Main+Aux Charger: OFF      Aux Heater: OFF      \n"},
                           {{{395, 0x01}}, "Batteries: Main On  "},
                           {{{395, 0x02}}, "Batteries: Aux On   "},
                           {{{395, 0x03}}, "Batteries:    -     "},
                           {{{395, 0x0C}}, "Charger: ON       Aux Heater: ON       \n"},
                           {{{392, 0x01}}, "Solar Array Release Unit: ON       \n"},
                       });
}

TEST(PowerPage, ZeroBlockShowsSignedReadingsInSevenColumns)
{
    // Scaled readings of zero bytes are negative, so signs and column widths are visible. Raw
    // bytes show in brackets as three digits, or as two hex digits after '#'.
    const std::string page = Power({});
    EXPECT_TRUE(Contains(page, "Main Bat:  -1.48V   Aux Bat:  -1.48V   28V Bus:  -1.48V\n"));
    EXPECT_TRUE(Contains(page, "Total Bat: -31.28A  EPU:  -2.85A       Main Bus:  -0.74A\n"));
    EXPECT_TRUE(Contains(page, "28v-S:  -0.76A      BCR:  -0.65A       SEU:[000]\n"));
    EXPECT_TRUE(Contains(page, "Vin:  -1.06V        I SA-1:  -0.62A    I SA-6:  -0.62A\n"));
    EXPECT_TRUE(Contains(page, "I SA-4:  -0.62A     I SA-5:  -0.62A    I 10v-C1:  -0.09A\n"));
    EXPECT_TRUE(Contains(page, "CS X-Tx:[#00]      Out X-Tx:[000]     Helix X Tx:  -0.95mA\n"));
    EXPECT_TRUE(EndsWith(page, "\nK-Tx:[000]          I-K-Tx:[000]\n"));
}

TEST(PowerPage, ReadingsComeFromTheirBytes)
{
    // Each byte gets a different value, so a reading taken from the wrong byte shows up.
    const std::string page = Power({{271, 100},
                                    {272, 100},
                                    {372, 100},
                                    {373, 200},
                                    {378, 100},
                                    {280, 0xAB},
                                    {279, 9},
                                    {281, 100},
                                    {291, 1},
                                    {293, 2},
                                    {379, 3},
                                    {290, 4},
                                    {312, 5},
                                    {282, 6},
                                    {377, 7}});
    EXPECT_TRUE(Contains(page, "# 3 ------\nVin:  12.26V        10V-C2:   5.86V\n"));
    EXPECT_TRUE(Contains(page, "I SA-2:   9.52A     I SA-3:  -0.62A    I 10v-C2:   2.41A\n"));
    EXPECT_TRUE(Contains(page, "V-Tx:[001]          U-Amp:[002]        I-28v-S:   3.96A\n"
                               "I-10v-S:[003]       S1-A/mix:[004]     S2 Pwr:[005]\n"
                               "CS X-Tx:[#AB]      Out X-Tx:[009]     Helix X Tx:   9.35mA\n"
                               "K-Tx:[006]          I-K-Tx:[007]\n"));
}
