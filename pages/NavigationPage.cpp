// The navigation page of CPageFormatter: attitude, earth and sun sensors, propulsion
// units and reaction wheels.
#include "PageFormatter.h"

#include <cmath>

namespace {

// Ten characters each, like kOffOn, so the following columns stay aligned.
const CPageFormatter::TwoStates kNoYes = {" NO       ", " YES      "};

double SensitivityMv(int b)
{
    // Each raw count is worth 18.75 mV; bit 1 subtracts 0.5 and bit 0 adds 1.25. For example, b =
    // 3 gives 56.25 - 0.5 + 1.25 = 57.00 mV.
    double mv = 18.75 * b;
    if (b & 0x02) mv -= 0.5;
    if (b & 0x01) mv += 1.25;
    return mv;
}

// A zero reading is a pole of the calibration curve: the speed is +infinity.
double SeuSpeedRpm(int b) { return std::pow(b * 0.006599215992022656, -4.945347071); }

double SunAngleDeg(int raw)
{
    // Reads the byte as signed, so 200 becomes -56. The angle is computed on the magnitude and
    // then given the sign back, which makes the curve odd-symmetric.
    const int v = int8_t(uint8_t(raw));
    const int m = v < 0 ? -v : v;
    const double a = std::atan(std::sin(m * 0.0122718463046875) * std::tan(1.0471975513333334)) * 57.29577950560105;
    return v < 0 ? -a : a;
}

// Cubic curves in the raw byte. They are printed only when the matching gate byte exceeds 245.
double Sensor25Deg(double x) { return 3.61e-06 * (x * x * x) - 0.001539 * (x * x) + 0.3682 * x - 31.501; }
double Sensor45Deg(double x) { return 5.81e-06 * (x * x * x) - 0.002447 * (x * x) + 0.64187 * x - 55.179; }

// Treats b / 255 as a cosine, so b = 255 gives 0 degrees and b = 0 gives 90 degrees.
double OmniAngleDeg(int b) { return std::acos(b * 0.00392156862745098) * 57.2957795; }

double WheelSpeedRpm(int low, int high)
{
    // The wheel count is 16 bits, low byte first. The speed falls as the count grows, and a count
    // near 24574 reads as 0 RPM.
    const int w = low + 256 * high;
    return (1.0 / (w + 2) - 0.00004069) * 121263157.89473684;
}

} // namespace

void CPageFormatter::FormatNavigation(std::string& page, bool good)
{
    page = good ? "+=+=+=+=+=+=+=+=+=+=  N A V I G A T I O N   +=+=+=+=+=+=+=+=+=+=\n\n"
                : "+=+=+Bad CRC+=+=+=+=  N A V I G A T I O N   +=+=+=+Bad CRC+=+=+=\n\n";

    page += "--------------------- S T A B I L I T Y --------------------------\n";
    // BitText returns the second text when any bit of the mask is set in the byte.
    AppendFormat(page, "SEU Sensor Mode:%s", BitText(415, 0x01, {" 3-Axis   ", " Spin     "}));
    AppendFormat(page, "Magnet Sys:%s\n", BitText(416, 0x01, kOffOn));
    AppendFormat(page, "Magnet Pwr:%s", BitText(418, 0x08, kOffOn));
    AppendFormat(page, "M-SOLL: %3.3d\n", Byte(417));

    page += "----------------- E A R T H   S E N S O R S ----------------------\n";
    static const FourStates kPointing = {" none     ", " Side     ", " Top      ", " Side+Top "};
    AppendFormat(page, "Sensitivity:%-7.2fmV    ", SensitivityMv(Byte(394)));
    // The low two bits of byte 454 select one of the four pointing texts.
    AppendFormat(page, "Pointing:%s\n", kPointing[Byte(454) & 3]);
    AppendFormat(page, "Edge:%s   Lock Range: %3.3d\n", BitText(454, 0x04, {" Negative ", " Positive "}), Byte(410));
    AppendFormat(page, "ES-R Upper--> MA:%3.3d Orbit:%3.3d(mod256)\n", Byte(406), Byte(407));
    AppendFormat(page, "ES-R Lower--> MA:%3.3d Orbit:%3.3d(mod256)\n", Byte(408), Byte(409));
    AppendFormat(page, "ES1 spin Cnt: %3.3d   Update Flag1 %3.3d\n", Byte(411), Byte(412));
    AppendFormat(page, "ES2 spin Cnt: %3.3d   Update Flag2 %3.3d\n", Byte(413), Byte(414));

    page += "-------------- S P I N   S U N    S E N S O R S ------------------\n";
    // The upper nibble of byte 454 times 0.3 V, so a nibble of 10 reads 3.00 V.
    AppendFormat(page, "SS1 cnt:%3.3d     SS2 cnt:%3.3d     Threshold: %-5.2fV\n", Byte(400), Byte(401),
                 (Byte(454) >> 4) * 0.3);
    // A zero byte gives infinity, which is handled just below.
    const double seuRpm = SeuSpeedRpm(Byte(256));
    if (std::isinf(seuRpm)) // spelled out so the page reads the same whatever the C library prints
        AppendFormat(page, "SS-Flags: %3.3d   Spin Count Raw: %3.3d  SEU: %-7sRPM\n", Byte(402), Byte(403), "inf");
    else AppendFormat(page, "SS-Flags: %3.3d   Spin Count Raw: %3.3d  SEU: %-7.2fRPM\n", Byte(402), Byte(403), seuRpm);
    AppendFormat(page, "Sun Angle: %-6.2f deg.\n", SunAngleDeg(Byte(401)));

    page += "------------- 3 - A X I S   S U N   S E N S O R S ----------------\n";
    // When the gate byte is 245 or less, the whole line is left out of the page.
    if (Byte(310) > 245)
        AppendFormat(page, "Angle Y-25: %-5.2f deg.     Z-25: %-5.2f deg.\n", Sensor25Deg(Byte(303)),
                     Sensor25Deg(Byte(302)));
    if (Byte(311) > 245)
        AppendFormat(page, "Angle Y-45: %-5.2f deg.     Z-45: %-5.2f deg.\n", Sensor45Deg(Byte(309)),
                     Sensor45Deg(Byte(308)));
    AppendFormat(page, "Omni Up-X: %-5.2f deg.      Up-Y: %-5.2f deg.\n", OmniAngleDeg(Byte(304)),
                 OmniAngleDeg(Byte(305)));
    AppendFormat(page, "Omni Down-X: %-5.2f deg.    Down-Y: %-5.2f deg.\n", OmniAngleDeg(Byte(306)),
                 OmniAngleDeg(Byte(307)));
    AppendFormat(page, "U//D Z: %s Plane\n", BitText(301, 0x80, {" Below Y-X", " Above Y-X"}));

    // The propulsion section appears only when bit 0x04 of byte 473 is set.
    if (HasBits(473, 0x04)) {
        page += "------ E L E C T R O N I C   P R O P U L S I O N   U N I T--------\n";
        AppendFormat(page, "                    Configuration: #%2.2X\n", Byte(385));
        AppendFormat(page, "Tank Pressure:%7.2f Bar.        Motor Pressure:%7.2f Bar.\n", Byte(257) * 0.0815 - 1.253,
                     Byte(258) * 0.0835 - 1.381);
        AppendFormat(page, "Motor Voltage:%7.2f V       Motor Current:%7.2f A\n", Byte(260) * 1.221 - 263.0537,
                     Byte(259) * 0.0503 - 0.3154);
        AppendFormat(page, "Set Current:%7.2f A   Flow(analog): %d   Flow Rate: %d\n", 10.337 - Byte(389) * 0.0366,
                     Byte(261), Byte(390));
    }

    // The ignition unit section appears only when bit 0x08 of byte 454 is set.
    if (HasBits(454, 0x08)) {
        page += "------------ L I Q U I D   I G N I T I O N   U N I T -------------\n";
        AppendFormat(page, "High Pressure:%7.2f Bar.        Low Pressure:%7.2f Bar.\n", Byte(276) * 2.3406 - 197.1,
                     Byte(277) * 0.1235 - 1.235);
        // Raw values up to 89 read as closed, and 90 or more as open.
        page += Byte(275) <= 89 ? "Motor Valve Position: Closed\n" : "Motor Valve Position: Open\n";
    }

    page += "--------------- R E A C T I O N    W H E E L S -------------------\n";
    AppendFormat(page, "Wheel 1 Power:%s  Speed: %7.2f RPM", BitText(391, 0x01, kOffOn),
                 WheelSpeedRpm(Byte(448), Byte(449)));
    // Sync is shown only for a powered wheel. Each following line starts with its own "\n", so the
    // optional Sync stays on its wheel's line.
    if (HasBits(391, 0x01)) AppendFormat(page, "    Sync:%s", BitText(474, 0x04, kNoYes));
    AppendFormat(page, "\nWheel 2 Power:%s  Speed: %7.2f RPM", BitText(391, 0x02, kOffOn),
                 WheelSpeedRpm(Byte(450), Byte(451)));
    if (HasBits(391, 0x02)) AppendFormat(page, "    Sync:%s", BitText(474, 0x08, kNoYes));
    AppendFormat(page, "\nWheel 3 Power:%s  Speed: %7.2f RPM", BitText(391, 0x04, kOffOn),
                 WheelSpeedRpm(Byte(452), Byte(453)));
    if (HasBits(391, 0x04)) AppendFormat(page, "    Sync:%s", BitText(474, 0x10, kNoYes));
}
