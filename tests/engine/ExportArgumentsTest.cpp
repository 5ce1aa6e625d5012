// The exports' packed and flagged arguments become the engine's typed values.
#include "ExportArguments.h"
#include "moravel.h"

#include <gtest/gtest.h>

#include <string>

// Bytes from high to low hold the method, the bit-rate index, the parity and the data bits. For
// example, 0x01000100 gives command strings, 1200 baud, Even parity and 7 bits. The byte 0xFF and
// the 0x09 values lie outside the choices and keep the earlier settings, while an unknown method
// byte such as 5 yields pulses instead.
TEST(ExportArguments, PackedSerialSettingsBecomeLineSettingsAndAMethod)
{
    struct Case {
        int packed;
        RigMethod method;
        int baud;
        SerialParity parity;
        int dataBits;
    };
    // each case starts from the one before: a value outside its choices changes nothing
    const Case cases[] = {
        {0x00030001, RigMethod::kPulses, 9600, SerialParity::None, 8},
        {0x01030001, RigMethod::kCommandStrings, 9600, SerialParity::None, 8},
        {0x01000100, RigMethod::kCommandStrings, 1200, SerialParity::Even, 7},
        {0x01070201, RigMethod::kCommandStrings, 57600, SerialParity::Odd, 8},
        {0x01040200, RigMethod::kCommandStrings, 14400, SerialParity::Odd, 7},
        {0x01FF0909, RigMethod::kCommandStrings, 14400, SerialParity::Odd, 7},
        {0x05040200, RigMethod::kPulses, 14400, SerialParity::Odd, 7}, // no such method: pulses
    };
    // Each result is passed back in as the base for the next case, which is what makes
    // out-of-range bytes testable as "unchanged".
    SerialRigSettings rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        rig = ReadSerialRig(3, c.packed, rig);
        EXPECT_EQ(rig.port, 3);
        EXPECT_EQ(rig.method, c.method);
        EXPECT_EQ(rig.line.baudRate, c.baud);
        EXPECT_EQ(rig.line.parity, c.parity);
        EXPECT_EQ(rig.line.dataBits, c.dataBits);
        // No packed byte alters the stop bits; every case expects 2.
        EXPECT_EQ(rig.line.stopBits, 2);
    }
    EXPECT_EQ(mvPackSerialSettings(0, 2, 4, 1), 0x01040200) << "the header packs what it documents";
}

// Only the low mode values choose: 0 is manual, 1 is automatic and anything else is none; the 0x80
// bit is ignored, so 0x81 behaves like 1.
TEST(ExportArguments, TheProgramsPortFlagIsNoModeOfItsOwn)
{
    struct Case {
        int mode;
        RateMode rates;
    } cases[] = {{0, RateMode::kManual},       {0x80, RateMode::kManual}, {1, RateMode::kAutomatic},
                 {0x81, RateMode::kAutomatic}, {5, RateMode::kNone},      {-1, RateMode::kNone}};
    for (const Case& c : cases) {
        // The centre and step pass through unchanged, and 7 reads as upper sideband in every case.
        const RateSettings rates = ReadRateSettings(c.mode, 1450, 7, 25);
        EXPECT_EQ(rates.mode, c.rates) << c.mode;
        EXPECT_EQ(rates.centreHz, 1450);
        EXPECT_TRUE(rates.upperSideband);
        EXPECT_EQ(rates.stepHz, 25);
    }
}

TEST(ExportArguments, ACatRigIsReadOnlyFromUsableArguments)
{
    CatRigSettings rig;
    // A serial speed of 0 is accepted, and a null port becomes an empty string.
    EXPECT_TRUE(ReadCatRig(2, "localhost:4532", 0, &rig));
    EXPECT_EQ(rig.model, 2);
    EXPECT_EQ(rig.port, "localhost:4532");
    EXPECT_TRUE(ReadCatRig(1, nullptr, 9600, &rig));
    EXPECT_EQ(rig.port, "");
    EXPECT_EQ(rig.serialSpeed, 9600);
    const std::string tooLong(CatRigSettings::kMaxPortLength + 1, 'x');
    // Model 0, a negative speed and a port one character over kMaxPortLength are each refused with
    // false.
    for (auto refused :
         {ReadCatRig(0, "", 0, &rig), ReadCatRig(1, "", -1, &rig), ReadCatRig(1, tooLong.c_str(), 0, &rig)}) {
        EXPECT_FALSE(refused);
    }
}
