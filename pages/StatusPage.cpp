// The main and event status pages of CPageFormatter and the block's date arithmetic.
#include "PageFormatter.h"

#include <cstdint>

namespace {

// Ten-character texts with ON first, used by the GB and DPSK beacon flags, where the other flags
// use kOffOn.
const CPageFormatter::TwoStates kOnOff = {" ON       ", " OFF      "};

// One field of the date and time the block carries in decimal digits: where its digits
// are, the range the page accepts and the mid value it shows in place of one outside it.
struct DateField {
    // Block index of the most significant digit; the digits run on from there, so separator bytes
    // between fields (as at 40 and 43) are never read.
    int first;
    int digits;
    // low and high are both inclusive: hour accepts 24 and minute and second accept 60.
    int low;
    int high;
    // Used by BlockDateTime for this field alone; the other fields keep their own values.
    int fallback;
};

// year, month, day, hour, minute, second
const DateField kDateFields[] = {{36, 4, 2000, 2038, 2000}, {41, 2, 1, 12, 6},  {44, 2, 1, 31, 15},
                                 {48, 2, 0, 24, 12},        {51, 2, 0, 60, 30}, {54, 2, 0, 60, 30}};

// The digits as a number; no check that they are digits.
int DigitsValue(const uint8_t* block, const DateField& field)
{
    int value = 0;
    // Each byte is taken as an ASCII digit: "2024" gives 2, 20, 202, 2024; a non-digit byte still
    // adds its code minus 48.
    for (int i = field.first; i < field.first + field.digits; ++i) value = 10 * value + (block[i] - 48);
    return value;
}

bool InRange(int value, const DateField& field) { return value >= field.low && value <= field.high; }

} // namespace

// Never fails: a month read as 13 becomes 6 while the other fields stay as read.
CalendarDateTime CPageFormatter::BlockDateTime() const
{
    int values[6];
    for (int i = 0; i < 6; ++i) {
        const int value = DigitsValue(block_, kDateFields[i]);
        values[i] = InRange(value, kDateFields[i]) ? value : kDateFields[i].fallback;
    }
    CalendarDateTime when;
    when.year = values[0];
    when.month = values[1];
    when.day = values[2];
    when.hour = values[3];
    when.minute = values[4];
    when.second = values[5];
    // Edge values the ranges accept, such as hour 24 or second 60, reach the caller only after
    // passing through these two conversions.
    return CalendarFromUtcSeconds(UtcSecondsFromCalendar(when));
}

// Stricter than BlockDateTime: every byte must be a digit and every field in range, with no
// fallback; the first failure gives false.
bool CPageFormatter::BlockDateIsWritten() const
{
    for (const DateField& field : kDateFields) {
        for (int i = field.first; i < field.first + field.digits; ++i) {
            if (block_[i] < '0' || block_[i] > '9') return false;
        }
        if (!InRange(DigitsValue(block_, field), field)) return false;
    }
    return true;
}

// Little-endian 16 bits, 422 low and 423 high, read as signed: 0xFFFF gives -1 and 0x8000 gives
// -32768.
int CPageFormatter::OrbitNumber() const { return int16_t(uint16_t(Byte(422) | (Byte(423) << 8))); }

// Taken from the injected clock, not the block, so it can be set against the block's own AMSAT
// Day.
int CPageFormatter::CurrentAmsatDay() const { return AmsatDay(CalendarFromUtcSeconds(clock_())); }

void CPageFormatter::FormatMainStatus(std::string& page, bool good)
{
    // The two status pages differ only in their banner: this one ends with a blank line, the event
    // banner with one line break.
    page = good ? "+=+=+=+=+=+=+=+=+=+=  M A I N    S T A T U S  +=+=+=+=+=+=+=+=+=\n\n"
                : "+=+=+Bad CRC+=+=+=+=  M A I N    S T A T U S  +=+=+=+Bad CRC+=+=\n\n";
    AppendTextLines(page, 0, 256);
    FormatStatusBody(page);
}

void CPageFormatter::FormatEventStatus(std::string& page, bool good)
{
    page = good ? "+=+=+=+=+=+=+=+=+=+  E V E N T    S T A T U S  +=+=+=+=+=+=+=+=+\n"
                : "+=+=+Bad CRC+=+=+=+  E V E N T    S T A T U S  +=+=+Bad CRC+=+=+\n";
    AppendTextLines(page, 0, 256);
    FormatStatusBody(page);
}

void CPageFormatter::FormatStatusBody(std::string& page)
{
    AppendFormat(page, "\nAMSAT Day = %-5d", AmsatDay(BlockDateTime()));
    AppendFormat(page, "   Orbit# = %-5d  MA = %3d", OrbitNumber(), MaReading());
    AppendFormat(page, "\nCurrent AMSAT Day = %d", CurrentAmsatDay());

    page += "\n--------------------  R E C E I V E R S -------------------------\n";
    // V and U share bit 0x04 of byte 458 with mirrored tables: in each of the four picks one of
    // them shows On and the other Off.
    AppendFormat(page, "21MHz:%s 24MHz:%s V:%s    U:%s\n", BitText(458, 0x01, kOffOn), BitText(458, 0x02, kOffOn),
                 TwoBitText(458, 0x04, 393, 0x01, {" Off      ", " On HiGain", " Off      ", " On Omni  "}),
                 TwoBitText(458, 0x04, 393, 0x02, {" On HiGain", " Off      ", " On Omni  ", " Off      "}));
    AppendFormat(page, "L1:%s    L2:%s    S1:%s\n",
                 TwoBitText(393, 0x04, 393, 0x08, {"  Omni+Hi ", "   Omni   ", "  HiGain  ", "     -    "}),
                 BitText(458, 0x20, kOffOn), BitText(458, 0x40, kOffOn));
    // Leila prints as four hexadecimal digits, byte 465 first.
    AppendFormat(page, "S2:%s    C:%s     Leila: #%2.2X%2.2X", BitText(458, 0x08, kOffOn), BitText(458, 0x80, kOffOn),
                 Byte(465), Byte(464));

    page += "\n------------------  T R A N S M I T E R S -----------------------\n";
    AppendFormat(page, "U:%s",
                 TwoBitText(456, 0x04, 457, 0x04, {" Off      ", " Low HiGn ", " Hi HiGn  ", "     -    "}));
    AppendFormat(page, " V:%s S1:%s S2:%s\n",
                 TwoBitText(457, 0x02, 393, 0x01, {" Off      ", " Omni     ", "  HiGain  ", "     -    "}),
                 BitText(457, 0x08, kOffOn), BitText(456, 0x01, kOffOn));
    AppendFormat(page, "X:%s K:%s",
                 TwoBitText(456, 0x20, 457, 0x20, {" Off      ", " On       ", " Off      ", " TWTA On  "}),
                 TwoBitText(457, 0x40, 456, 0x40, {" Off      ", " On EB    ", " On       ", "    -     "}));

    page += "\n----------------------  A G C / A L C --------------------------\n";
    // Kept as double so the S1 and S2 quadratics run in floating point: 100 gives (0.4 + 1.2) *
    // 100 - 72 = 88 for S1 and (1.1 + 3.7) * 100 - 284 = 196 for S2.
    const double s1Agc = Byte(285);
    const double s2Agc = Byte(283);
    AppendFormat(page, "V-Rx: %-5.2fdB       U-Rx: %-5.2fdB      L1-Rx: %-5.2fdB     \n", Byte(286) * 0.254 - 14.8,
                 Byte(287) * 0.457 - 31.9, Byte(288) * 0.129 - 7.9);
    AppendFormat(page, "L2-Rx: %-5.2fdB       S1-Rx: %-5.2fdB    S2/C-Rx: %-5.2fdB     \n", Byte(278) * 0.154 - 10.6,
                 (s1Agc * 0.004 + 1.2) * s1Agc - 72, (s2Agc * 0.011 + 3.7) * s2Agc - 284);
    AppendFormat(page, "HF-Rx: %3.3d      V-Tx: %3.3d     U-Tx: %3.3d     S2-Tx: %3.3d", Byte(284), Byte(292),
                 Byte(294), Byte(313));

    page += "\n----------------------  B E A C O N S ---------------------------\n";
    AppendFormat(page, "GB:%sGB FSK:%sDPSK:%sEB:%s\n", BitText(404, 0x01, kOnOff), BitText(404, 0x02, kOffOn),
                 BitText(404, 0x04, kOnOff), BitText(404, 0x08, kOffOn));
    AppendFormat(page, "GB PSK Source:%s",
                 TwoBitText(404, 0x10, 404, 0x20, {" Carrier  ", " Ranging  ", " EB Source", " EB Source"}));

    page += "\n-----------------------  S A F E T Y ---------------------------\n";
    // Three of the four texts are On, so the magnet system shows Off in one combination only.
    AppendFormat(page, "Magnet System:%s Emerg. Flags:#%2.2X\n",
                 TwoBitText(416, 0x02, 418, 0x08, {" Off      ", " On       ", " On       ", " On       "}), Byte(493));
    // Soft errors are the top three bits of byte 473, 0 to 7.
    AppendFormat(page, "Soft Errors:%d            Solar Array Plug:%s", Byte(473) >> 5,
                 BitText(473, 0x02, {" Safe     ", " Armed    "}));

    page += "\n------------------  E X P E R I M E N T S -----------------------\n";
    AppendFormat(page, "Rudak:%s   GPS:%s  RFexp:%sCamera A:%s\n", BitText(392, 0x02, kOffOn),
                 BitText(392, 0x04, kOffOn), BitText(392, 0x08, kOffOn), BitText(392, 0x10, kOffOn));
    // Cedex reads bit 0x80 and CedexCtrl bit 0x40, the reverse of their printed order.
    AppendFormat(page, "Camera B:%sCedex:%sCedexCtrl:%sIHU-2:%s", BitText(392, 0x20, kOffOn),
                 BitText(392, 0x80, kOffOn), BitText(392, 0x40, kOffOn), BitText(457, 0x01, kOffOn));
}
