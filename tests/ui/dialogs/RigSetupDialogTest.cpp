#include "RigSetupDialog.h"
#include "QtPrinters.h"
#include "moravel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

bool NoPorts(int) { return false; }
bool EveryPort(int) { return true; }

} // namespace

TEST(RigSetupDialog, PortsThatCannotBeOpenedAreGreyedButAStoredOneStaysSelected)
{
    TelvarSettings settings;
    settings.ComPort = 3;
    settings.RigMode = 0x81;
    CRigSetupDialog dialog(settings, NoPorts);
    EXPECT_TRUE(dialog.PortButton(0)->isEnabled());
    for (int port = 1; port < CRigSetupDialog::kPortCount; ++port) {
        EXPECT_FALSE(dialog.PortButton(port)->isEnabled()) << port;
        EXPECT_FALSE(dialog.PortPathLabel(port)->isEnabled()) << port;
    }
    EXPECT_TRUE(dialog.PortButton(3)->isChecked());
    EXPECT_EQ(dialog.PortButton(3)->text(), "COM 3");
    EXPECT_EQ(dialog.PortPathLabel(3)->text(), "/dev/ttyUSB0");
    EXPECT_TRUE(dialog.RateModeButton(1)->isChecked());

    TelvarSettings stored;
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.ComPort, 3); // untouched, the choice survives
    EXPECT_EQ(stored.RigMode, 0x81);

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
    const Case cases[] = {{3, 1, 129}, {3, 0, 128}, {0, 1, 1}, {0, 0, 0}, {8, 1, 129}};
    for (const Case& c : cases) {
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
    EXPECT_EQ(stored.SerialParams, 0x01070200);

    // a stored index no button stands for is kept, not turned into garbage
    settings.SerialParams = 0x00090001;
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
    const Case cases[] = {{true, 1600, 1, 1610}, {true, 2500, 1, 2500}, {true, 2495, 1, 2500}, {true, 800, -1, 800},
                          {false, 10, -1, 10},   {false, 10, 1, 20},    {false, 100, 1, 100}};
    for (const Case& c : cases) {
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
    dialog.UpperSidebandBox()->click();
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
        EXPECT_EQ(RunRigSetupDialog(nullptr, settings, run), ok);
        EXPECT_EQ(settings.RigMode, ok ? 1 : 0);
        EXPECT_EQ(settings.StepSize, ok ? 30 : 10);
        EXPECT_EQ(settings.UPString, ok ? "U[1]" : "UP");
    }
}

namespace {

// A few of Hamlib's models, as the library would list them.
const QVector<CHamlibRigBox::Model> kModels = {
    {1, "Hamlib", "Dummy", MV_RIG_PORT_NONE},
    {2, "Hamlib", "NET rigctl", MV_RIG_PORT_NETWORK},
    {3073, "Icom", "IC-7300", MV_RIG_PORT_SERIAL},
    {1020, "Yaesu", "FT-817", MV_RIG_PORT_SERIAL},
};

} // namespace

TEST(RigSetupDialog, HamlibIsChosenBesideThePortsWithBit7AndNoComPort)
{
    struct Case {
        int rateMode, rigMode;
    };
    for (const Case c : {Case{0, 0x80}, Case{1, 0x81}}) {
        SCOPED_TRACE(c.rateMode);
        TelvarSettings settings;
        settings.ComPort = 3;
        CRigSetupDialog dialog(settings, EveryPort, kModels);
        EXPECT_FALSE(dialog.HamlibBox()->isEnabled()) << "in use only when chosen";
        dialog.HamlibButton()->click();
        EXPECT_TRUE(dialog.HamlibBox()->isEnabled());
        dialog.RateModeButton(c.rateMode)->click();
        dialog.HamlibBox()->FindEdit()->setText("7300");
        dialog.HamlibBox()->PortEdit()->setText(" /dev/ttyUSB1 ");
        dialog.HamlibBox()->SpeedCombo()->setCurrentText("19200");
        TelvarSettings stored;
        dialog.StoreTo(stored);
        EXPECT_TRUE(stored.UseHamlib);
        EXPECT_EQ(stored.ComPort, 0);
        EXPECT_EQ(stored.RigMode, c.rigMode);
        EXPECT_EQ(stored.HamlibModel, 3073);
        EXPECT_EQ(stored.HamlibPort, "/dev/ttyUSB1");
        EXPECT_EQ(stored.HamlibSerialSpeed, 19200);

        // opened again on the stored choice; a serial port chosen ends Hamlib's use
        CRigSetupDialog again(stored, EveryPort, kModels);
        EXPECT_TRUE(again.HamlibButton()->isChecked());
        EXPECT_EQ(again.HamlibBox()->SelectedModel(), 3073);
        again.PortButton(3)->click();
        again.StoreTo(stored);
        EXPECT_FALSE(stored.UseHamlib);
        EXPECT_EQ(stored.ComPort, 3);
        EXPECT_EQ(stored.HamlibModel, 3073) << "kept for the next time";
    }
}

TEST(RigSetupDialog, WithHamlibTheSerialLinesControlsAreOff)
{
    TelvarSettings settings;
    settings.ComPort = 2;
    settings.RigMode = 0x80;
    CRigSetupDialog dialog(settings, EveryPort, kModels);
    const auto serialControls = [&dialog] {
        return QList<QWidget*>{dialog.BitRateButton(0), dialog.ParityButton(1), dialog.DataBitsButton(1),
                               dialog.MethodButton(0),  dialog.MethodButton(1), dialog.UpStringEdit(),
                               dialog.DownStringEdit()};
    };
    for (QWidget* w : serialControls()) EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    dialog.HamlibButton()->click();
    for (QWidget* w : serialControls()) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    for (QWidget* w :
         {static_cast<QWidget*>(dialog.RateModeButton(1)), static_cast<QWidget*>(dialog.UpperSidebandBox()),
          static_cast<QWidget*>(dialog.CenterFrequencySpin()), static_cast<QWidget*>(dialog.StepSizeSpin())})
        EXPECT_TRUE(w->isEnabled()) << "applies to both: " << w->metaObject()->className();
    dialog.PortButton(2)->click();
    for (QWidget* w : serialControls()) EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
}

TEST(RigSetupDialog, StepsFrom1HzOnlyWithHamlib)
{
    TelvarSettings settings;
    settings.UseHamlib = true;
    settings.RigMode = 0x80;
    settings.StepSize = 5;
    CRigSetupDialog dialog(settings, EveryPort, kModels);
    EXPECT_EQ(dialog.StepSizeSpin()->value(), 5);
    dialog.StepSizeSpin()->stepBy(-10);
    EXPECT_EQ(dialog.StepSizeSpin()->value(), 1);
    dialog.StepSizeSpin()->stepBy(2);
    EXPECT_EQ(dialog.StepSizeSpin()->value(), 3);

    dialog.PortButton(2)->click(); // the serial methods step at least 10 Hz
    EXPECT_EQ(dialog.StepSizeSpin()->value(), 10);
    dialog.StepSizeSpin()->stepBy(1);
    EXPECT_EQ(dialog.StepSizeSpin()->value(), 20);
}

TEST(RigSetupDialog, TheModelIsFoundByMakerOrNameAndAsksForThePortItNeeds)
{
    struct Case {
        const char* find;
        int model;
        bool port, speed;
    };
    const Case cases[] = {
        {"dummy", 1, false, false}, {"NET RIG", 2, true, false}, {"icom", 3073, true, true},
        {"817", 1020, true, true},  {"zz-none", 0, true, false},
    };
    TelvarSettings settings;
    settings.UseHamlib = true;
    settings.RigMode = 0x81;
    CRigSetupDialog dialog(settings, EveryPort, kModels);
    CHamlibRigBox* box = dialog.HamlibBox();
    EXPECT_EQ(box->SelectedModel(), 2) << "the default: a rigctld";
    EXPECT_EQ(box->PortEdit()->text(), "localhost:4532");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        box->FindEdit()->setText(c.find);
        EXPECT_EQ(box->SelectedModel(), c.model);
        EXPECT_EQ(box->PortEdit()->isEnabled(), c.port);
        EXPECT_EQ(box->SpeedCombo()->isEnabled(), c.speed);
    }
    TelvarSettings stored;
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.HamlibModel, 1020) << "a search that finds nothing keeps the last model";
}

TEST(RigSetupDialog, TestReadsTheRadioThroughTheLibraryOrSaysWhyNot)
{
    struct Case {
        int model;
        QString port;
        QString result;
    };
    const Case cases[] = {
        {1, "", "The radio is at 145.000000 MHz"},
        {2, "127.0.0.1:1", "No answer from 127.0.0.1:1 (Connection refused)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        TelvarSettings settings;
        settings.UseHamlib = true;
        settings.RigMode = 0x80;
        settings.HamlibModel = c.model;
        settings.HamlibPort = c.port;
        CRigSetupDialog dialog(settings, EveryPort, CHamlibRigBox::LibraryModels());
        CHamlibRigBox* box = dialog.HamlibBox();
        ASSERT_EQ(box->SelectedModel(), c.model);
        box->TestButton()->click();
        EXPECT_FALSE(box->TestButton()->isEnabled()) << "one reading at a time";
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->TestButton()->isEnabled(); }, 30000));
        EXPECT_EQ(box->TestResult()->text(), c.result);

        // another model, port or speed: the result said nothing of it
        box->PortEdit()->setText("127.0.0.1:2");
        EXPECT_EQ(box->TestResult()->text(), "");
        box->TestButton()->click();
        box->FindEdit()->setText(c.model == 1 ? "NET rig" : "dummy"); // changed while reading
        EXPECT_EQ(box->TestResult()->text(), "");
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->TestButton()->isEnabled(); }, 30000));
        EXPECT_EQ(box->TestResult()->text(), "") << "the reading of the old settings is dropped";
    }
}
