/*
 * Drives the rig setup dialog through its accessors to check how it shows a TelvarSettings in
 * buttons, spinners and edits, and how StoreTo writes the controls back. Each test builds the
 * dialog from settings and a port probe function, clicks or edits controls, then calls StoreTo on
 * a fresh settings object and compares its fields. The probe decides which serial ports can be
 * chosen; NoPorts and EveryPort are the two extremes. The last test goes through RunRigSetupDialog
 * with a DialogRun whose exec hook plays the user and then accepts or rejects.
 */
#include "RigSetupDialog.h"
#include "QtPrinters.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// Probe that reports every port as unopenable, used to show which buttons stay usable when none
// can be opened.
bool NoPorts(int) { return false; }
bool EveryPort(int) { return true; }

} // namespace

TEST(RigSetupDialog, PortsThatCannotBeOpenedAreGreyedButAStoredOneStaysSelected)
{
    TelvarSettings settings;
    settings.ComPort = 3;
    settings.RigMode = 0x81;
    CRigSetupDialog dialog(settings, NoPorts);
    // Port 0 stays enabled even though the probe refuses it, so choosing no port remains possible.
    EXPECT_TRUE(dialog.PortButton(0)->isEnabled());
    for (int port = 1; port < CRigSetupDialog::kPortCount; ++port) {
        EXPECT_FALSE(dialog.PortButton(port)->isEnabled()) << port;
        EXPECT_FALSE(dialog.PortPathLabel(port)->isEnabled()) << port;
    }
    // Port 3 is greyed out yet still checked because it is the stored choice, and its label still
    // shows the device path expected for COM 3.
    EXPECT_TRUE(dialog.PortButton(3)->isChecked());
    EXPECT_EQ(dialog.PortButton(3)->text(), "COM 3");
    EXPECT_EQ(dialog.PortPathLabel(3)->text(), "/dev/ttyUSB0");
    // RigMode 0x81 is bit 7 plus rate mode 1, so the rate mode 1 button is checked.
    EXPECT_TRUE(dialog.RateModeButton(1)->isChecked());

    TelvarSettings stored;
    // Storing without touching anything keeps the greyed port 3 instead of dropping it.
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.ComPort, 3); // untouched, the choice survives
    EXPECT_EQ(stored.RigMode, 0x81);

    // Choosing port 0 clears bit 7, so 0x81 becomes 1 and rate mode 1 is kept.
    dialog.PortButton(0)->click();
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.ComPort, 0);
    EXPECT_EQ(stored.RigMode, 1);
}

TEST(RigSetupDialog, StoresThePortWithBit7OfTheRigMode)
{
    struct Case {
        int port, rateMode, rigMode;
    };
    // RigMode is the rate mode plus 128 when the port is not 0: port 3 with rate mode 1 gives 128
    // + 1 = 129, and port 0 with rate mode 1 gives just 1.
    const Case cases[] = {{3, 1, 129}, {3, 0, 128}, {0, 1, 1}, {0, 0, 0}, {8, 1, 129}};
    for (const Case& c : cases) {
        // The trace packs port and rate mode into one number, such as 31 for port 3 with rate mode
        // 1.
        SCOPED_TRACE(c.port * 10 + c.rateMode);
        TelvarSettings settings;
        CRigSetupDialog dialog(settings, EveryPort);
        dialog.PortButton(c.port)->click();
        dialog.RateModeButton(c.rateMode)->click();
        TelvarSettings stored;
        dialog.StoreTo(stored);
        EXPECT_EQ(stored.ComPort, c.port);
        EXPECT_EQ(stored.RigMode, c.rigMode);
    }
}

TEST(RigSetupDialog, SplitsAndPacksTheSerialParameters)
{
    // The packed value holds one index per byte: 196609 is 0x00030001, which is method index 0 in
    // the top byte, then bit-rate index 3, parity index 0, and data-bits index 1 in the lowest
    // byte. These match the buttons checked below.
    TelvarSettings settings; // 196609: 8 bits, no parity, 9600, RTS/DTR
    CRigSetupDialog dialog(settings, EveryPort);
    EXPECT_TRUE(dialog.BitRateButton(3)->isChecked());
    EXPECT_EQ(dialog.BitRateButton(3)->text(), "9600");
    EXPECT_TRUE(dialog.ParityButton(0)->isChecked());
    EXPECT_EQ(dialog.ParityButton(0)->text(), "None");
    EXPECT_TRUE(dialog.DataBitsButton(1)->isChecked());
    EXPECT_EQ(dialog.DataBitsButton(1)->text(), "8 Bits");
    EXPECT_TRUE(dialog.MethodButton(0)->isChecked());
    EXPECT_EQ(dialog.MethodButton(0)->text(), "Use RTS/DTR");
    TelvarSettings stored;
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.SerialParams, 196609);

    dialog.BitRateButton(7)->click();
    dialog.ParityButton(2)->click();
    dialog.DataBitsButton(0)->click();
    dialog.MethodButton(1)->click();
    dialog.StoreTo(stored);
    // Same layout: method 1, bit rate 7, parity 2 and data bits 0 pack to 0x01070200.
    EXPECT_EQ(stored.SerialParams, 0x01070200);

    // a stored index no button stands for is kept, not turned into garbage
    settings.SerialParams = 0x00090001;
    // Bit-rate index 9 matches no button, and StoreTo must write it back unchanged.
    CRigSetupDialog odd(settings, EveryPort);
    odd.StoreTo(stored);
    EXPECT_EQ(stored.SerialParams, 0x00090001);
}

TEST(RigSetupDialog, SpinnersStepBy10WithinTheirLimits)
{
    struct Case {
        bool centre;
        int from, steps, to;
    };
    // The centre frequency spins from 800 to 2500 and the step size from 10 to 100, both in steps
    // of 10. Rows at a limit stay there, and 2495 plus one step clamps to 2500.
    const Case cases[] = {{true, 1600, 1, 1610}, {true, 2500, 1, 2500}, {true, 2495, 1, 2500}, {true, 800, -1, 800},
                          {false, 10, -1, 10},   {false, 10, 1, 20},    {false, 100, 1, 100}};
    for (const Case& c : cases) {
        // The trace packs the start value and step count: 1600 with +1 shows as 16001, and 800
        // with -1 shows as 7999.
        SCOPED_TRACE(c.from * 10 + c.steps);
        TelvarSettings settings;
        (c.centre ? settings.CenterFrequency : settings.StepSize) = c.from;
        CRigSetupDialog dialog(settings, EveryPort);
        QSpinBox* spin = c.centre ? dialog.CenterFrequencySpin() : dialog.StepSizeSpin();
        EXPECT_EQ(spin->value(), c.from);
        spin->stepBy(c.steps);
        TelvarSettings stored;
        dialog.StoreTo(stored);
        EXPECT_EQ(c.centre ? stored.CenterFrequency : stored.StepSize, c.to);
    }
}

TEST(RigSetupDialog, KeepsSidebandAndCommandStringsAsEntered)
{
    TelvarSettings settings;
    CRigSetupDialog dialog(settings, EveryPort);
    EXPECT_TRUE(dialog.UpperSidebandBox()->isChecked());
    EXPECT_EQ(dialog.UpStringEdit()->text(), "UP");
    // Clicking the box, which is checked by default, unchecks it, and that stores as 0.
    dialog.UpperSidebandBox()->click();
    // The bracketed codes and the trailing space must come back exactly as typed, unparsed and
    // untrimmed.
    dialog.UpStringEdit()->setText("[255][0][43] ");
    dialog.DownStringEdit()->setText("FA[13]");
    TelvarSettings stored;
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.UpperSideband, 0);
    EXPECT_EQ(stored.UPString, "[255][0][43] ");
    EXPECT_EQ(stored.DNString, "FA[13]");
}

TEST(RigSetupDialog, RunWithTheLibraryStoresOnOkAndChangesNothingOnCancel)
{
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        DialogRun run;
        // The exec hook stands in for the modal loop: it edits the dialog, closes it, and returns
        // its result code as QDialog::exec would.
        run.exec = [&](QDialog& d) {
            auto& dialog = static_cast<CRigSetupDialog&>(d);
            EXPECT_TRUE(dialog.PortButton(0)->isEnabled());
            dialog.RateModeButton(1)->click();
            dialog.StepSizeSpin()->stepBy(2);
            dialog.UpStringEdit()->setText("U[1]");
            if (ok) dialog.accept();
            else dialog.reject();
            return dialog.result();
        };
        TelvarSettings settings;
        // Only an accepted run copies into settings. On reject, the defaults RigMode 0, StepSize
        // 10 and UPString "UP" remain. On accept, rate mode 1 with port 0 gives RigMode 1, and two
        // steps of 10 from 10 give 30.
        EXPECT_EQ(RunRigSetupDialog(nullptr, settings, run), ok);
        EXPECT_EQ(settings.RigMode, ok ? 1 : 0);
        EXPECT_EQ(settings.StepSize, ok ? 30 : 10);
        EXPECT_EQ(settings.UPString, ok ? "U[1]" : "UP");
    }
}
