// The power page of CPageFormatter: switches, bus and battery voltages, currents, the
// three battery charge regulators and the transmitter power readings.
#include "PageFormatter.h"

namespace {

// The offset readings wrap: low raw values stand for the top of the range.
double BatteryOffsetV(int b)
{
    // Raw 64..255 give 20.32..27.96 V, and raw 0..63 become 256..319, giving 28.00..30.52 V, so
    // the scale runs on without a jump: byte 10 reads 266 * 0.04 + 17.76 = 28.40 V.
    if (b < 64) b += 256;
    return b * 0.04 + 17.76;
}

// Same wrap at 128: raw 128..255 give 7.20..19.90 V and raw 0..127 give 20.00..32.70 V, so byte 0
// reads 256 * 0.1 - 5.6 = 20.00 V.
double ArrayOffsetV(int b)
{
    if (b < 128) b += 256;
    return b * 0.1 - 5.6;
}

} // namespace

void CPageFormatter::FormatPower(std::string& page, bool good)
{
    // Every reading of this page is scale x byte - offset.
    const auto scaled = [this](int index, double scale, double offset) { return Byte(index) * scale - offset; };
    // The six solar-array currents share one calibration, so byte 100 gives 10.14 - 0.6212 =
    // 9.5188, printed as "   9.52".
    const auto solarA = [&scaled](int index) { return scaled(index, 0.1014, 0.6212); };

    // The page is assigned, not appended to, so whatever the string held before is dropped; a bad
    // CRC still prints every reading, only the banner marks it.
    page = good ? "+=+=+=+=+=+=+=+=+=+=+=+=  P O W E R   +=+=+=+=+=+=+=+=+=+=+=+=+=\n\n"
                : "+=+=+Bad CRC+=+=+=+=+=+=  P O W E R   +=+=+=+=+=+=+Bad CRC+=+=+=\n\n";

    page += "----------------------- S T A T U S ------------------------------\n";
    // The battery text is picked by bits 0x01 and 0x02 of byte 395 together; charger and heater
    // each take one bit of the same byte.
    AppendFormat(page, "Batteries:%sCharger:%sAux Heater:%s\n",
                 TwoBitText(395, 0x01, 395, 0x02, {" Main+Aux ", " Main On  ", " Aux On   ", "    -     "}),
                 BitText(395, 0x04, kOffOn), BitText(395, 0x08, kOffOn));
    AppendFormat(page, "Solar Array Release Unit:%s", BitText(392, 0x01, kOffOn));

    page += "\n---------------------- V O L T A G E S ---------------------------\n";
    AppendFormat(page, "Main Bat:%7.2fV   Aux Bat:%7.2fV   28V Bus:%7.2fV\n", scaled(267, 0.1548, 1.484),
                 scaled(268, 0.1548, 1.484), scaled(269, 0.1548, 1.484));
    AppendFormat(page, "Bat Voltage Offset:%7.2fV\n", BatteryOffsetV(Byte(396)));

    page += "\n---------------------- C U R R E N T S ---------------------------\n";
    AppendFormat(page, "Total Bat:%7.2fA  EPU:%7.2fA       Main Bus:%7.2fA\n", scaled(262, 0.241, 31.28),
                 scaled(263, 0.2035, 2.85), scaled(264, 0.197, 0.739));
    // SEU is the raw byte, not scaled; %3.3d pads it to three digits, so 7 prints as "007".
    AppendFormat(page, "28v-S:%7.2fA      BCR:%7.2fA       SEU:[%3.3d]\n", scaled(265, 0.0412, 0.76),
                 scaled(266, 0.1024, 0.653), Byte(368));

    page += "\n------ B A T T E R Y   C H A R G E   R E G U L A T O R  # 1 ------\n";
    AppendFormat(page, "Vin:%7.2fV        I SA-1:%7.2fA    I SA-6:%7.2fA\n", scaled(270, 0.1522, 1.06), solarA(369),
                 solarA(370));
    AppendFormat(page, "BCR-1 Array Voltage Offset:%7.2fV\n", ArrayOffsetV(Byte(397)));

    page += "\n------ B A T T E R Y   C H A R G E   R E G U L A T O R  # 2 ------\n";
    AppendFormat(page, "Vin:%7.2fV        10V-C1:%7.2fV\n", scaled(273, 0.1318, 0.923), scaled(274, 0.0657, 0.712));
    AppendFormat(page, "I SA-4:%7.2fA     I SA-5:%7.2fA    I 10v-C1:%7.2fA\n", solarA(374), solarA(375),
                 scaled(376, 0.0125, 0.0875));
    AppendFormat(page, "BCR-2 Array Voltage Offset:%7.2fV\n", ArrayOffsetV(Byte(398)));

    page += "\n------ B A T T E R Y   C H A R G E   R E G U L A T O R  # 3 ------\n";
    AppendFormat(page, "Vin:%7.2fV        10V-C2:%7.2fV\n", scaled(271, 0.1318, 0.923), scaled(272, 0.0657, 0.712));
    // Here I SA-2 comes from byte 372 and I SA-3 from byte 371, the reverse of the label order.
    AppendFormat(page, "I SA-2:%7.2fA     I SA-3:%7.2fA    I 10v-C2:%7.2fA\n", solarA(372), solarA(371),
                 scaled(373, 0.0125, 0.0875));
    AppendFormat(page, "BCR-3 Array Voltage Offset:%7.2fV\n", ArrayOffsetV(Byte(399)));

    page += "\n---------------------- T X   P O W E R ---------------------------\n";
    // Bracketed counts are raw bytes; only I-28v-S on this line is scaled.
    AppendFormat(page, "V-Tx:[%3.3d]          U-Amp:[%3.3d]        I-28v-S:%7.2fA\n", Byte(291), Byte(293),
                 scaled(378, 0.0429, 0.333));
    AppendFormat(page, "I-10v-S:[%3.3d]       S1-A/mix:[%3.3d]     S2 Pwr:[%3.3d]\n", Byte(379), Byte(290), Byte(312));
    // CS X-Tx prints two hexadecimal digits after '#', so byte 10 shows as "[#0A]"; the helix
    // current is in milliamperes.
    AppendFormat(page, "CS X-Tx:[#%2.2X]      Out X-Tx:[%3.3d]     Helix X Tx:%7.2fmA\n", Byte(280), Byte(279),
                 scaled(281, 0.103, 0.95));
    AppendFormat(page, "K-Tx:[%3.3d]          I-K-Tx:[%3.3d]\n", Byte(282), Byte(377));
}
