/*
 * Builds the rig frequency control setup dialog, fills it from the settings and writes the user's
 * choices back. The constructor first lays out the radio-button groups, spin boxes and text fields
 * in dialog units. LoadFrom then checks the stored choices and greys out the ports that the probe
 * rejects. After that, toggling a port button calls ShowMethod, which enables either the
 * serial-only controls or the Hamlib box. StoreTo reads each group with a fallback to the value
 * remembered at load time, so a group with nothing checked keeps its old setting.
 * RunRigSetupDialog sets the library's rig-control options, runs the dialog and stores the values
 * only on OK.
 */
#include "RigSetupDialog.h"
#include "LibraryCalls.h"

#include "DialogUnits.h"
#include "moravel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// The device a port number opens, as the library names it; empty for "None".
QString SerialPortPath(int port)
{
    // The buffer starts zeroed, so a successful call that writes nothing still gives an empty
    // label, and a negative return also gives an empty string.
    char path[256] = {};
    return Library().getSerialPortPath(port, path, sizeof path) >= 0 ? QString::fromLocal8Bit(path) : QString();
}

// A column of radio buttons as one exclusive group, numbered from 0 in order.
QButtonGroup* AddRadioColumn(QDialog* dialog, const DialogUnits& units, const QStringList& captions, int x, int y,
                             int width, int pitch)
{
    // The group is parented to the dialog, so Qt deletes it with the dialog. Each button's id is
    // its caption index, so checkedId() is the setting value itself: with captions None, Even,
    // Odd, "Even" has id 1.
    auto* group = new QButtonGroup(dialog);
    for (int i = 0; i < captions.size(); ++i) {
        // Each button sits pitch units below the one before it and is 10 units high; with y 14 and
        // pitch 12, the third button is placed at y 38.
        group->addButton(units.Place(new QRadioButton(captions[i], dialog), x, y + pitch * i, width, 10), i);
    }
    return group;
}

// QButtonGroup::button returns null for an unknown id, so an out-of-range stored value, or -1,
// leaves the group with nothing checked instead of failing.
void CheckOrNone(QButtonGroup* group, int id)
{
    if (QAbstractButton* button = group->button(id)) button->setChecked(true);
}

// checkedId() is -1 when no button is checked, and the caller's fallback is then returned; for
// example -1 with a fallback of 3 gives 3.
int CheckedOr(const QButtonGroup* group, int fallback)
{
    const int id = group->checkedId();
    return id >= 0 ? id : fallback;
}

// Only the range varies between callers; the 10 Hz step is shared, and ShowMethod changes it later
// for the step-size spin box.
QSpinBox* MakeStepSpin(QDialog* dialog, int minimum, int maximum)
{
    auto* spin = new QSpinBox(dialog);
    spin->setRange(minimum, maximum);
    spin->setSingleStep(CRigSetupDialog::kSpinStepHz);
    spin->setAlignment(Qt::AlignRight);
    return spin;
}

} // namespace

// BuildControls must create the groups before LoadFrom checks their buttons. The toggle connection
// comes after loading, so the initial checks do not trigger ShowMethod; LoadFrom calls ShowMethod
// once itself.
CRigSetupDialog::CRigSetupDialog(const TelvarSettings& settings, const PortProbe& portUsable,
                                 const QVector<CHamlibRigBox::Model>& models, QWidget* parent)
    : QDialog(parent)
{
    BuildControls(models);
    LoadFrom(settings, portUsable);
    connect(port_, &QButtonGroup::idToggled, this, [this](int, bool) { ShowMethod(); });
}

void CRigSetupDialog::BuildControls(const QVector<CHamlibRigBox::Model>& models)
{
    setWindowTitle(QStringLiteral("Rig Frequency Control Setup"));
    const DialogUnits units(font());
    // The fixed size of 339 by 320 dialog units is converted through the current font, so the
    // layout scales with it.
    setFixedSize(units.ToPixels(0, 0, 339, 320).size());

    units.Place(new QGroupBox(QStringLiteral("RS-232 Serial Port Parameters"), this), 7, 3, 201, 130);
    QStringList portCaptions{QStringLiteral("None")};
    // Ids come out as 0 for "None", 1 to 8 for "COM 1" to "COM 8", and 9 for "Hamlib", which
    // matches kHamlibChoice.
    for (int port = 1; port < kPortCount; ++port) {
        portCaptions << QStringLiteral("COM %1").arg(port);
    }
    portCaptions << QStringLiteral("Hamlib"); // kHamlibChoice
    port_ = AddRadioColumn(this, units, portCaptions, 14, 14, 38, 12);
    // Only ids 0 to 8 get a path label, each aligned with its button; the Hamlib button has none.
    for (int port = 0; port < kPortCount; ++port) {
        portPaths_[port] = units.Place(new QLabel(SerialPortPath(port), this), 53, 15 + 12 * port, 56, 8);
    }

    serialOnly_ << units.Place(new QGroupBox(QStringLiteral("Bit Rate"), this), 112, 12, 46, 104);
    QStringList bitRates;
    // The list stops at the first choice for which mvSerialBitRate returns 0, so the number of
    // buttons follows the library's table. A button's id is the choice index, not the rate.
    for (int choice = 0; mvSerialBitRate(choice) != 0; ++choice) bitRates << QString::number(mvSerialBitRate(choice));
    bitRate_ = AddRadioColumn(this, units, bitRates, 118, 23, 38, 11);
    serialOnly_ << units.Place(new QGroupBox(QStringLiteral("Parity"), this), 162, 12, 42, 50);
    parity_ = AddRadioColumn(this, units, {QStringLiteral("None"), QStringLiteral("Even"), QStringLiteral("Odd")}, 167,
                             23, 35, 11);
    serialOnly_ << units.Place(new QGroupBox(QStringLiteral("Bits"), this), 162, 66, 42, 39);
    dataBits_ = AddRadioColumn(this, units, {QStringLiteral("7 Bits"), QStringLiteral("8 Bits")}, 167, 77, 35, 11);

    // The rate-mode group and its frame are not added to serialOnly_, so they stay usable with
    // Hamlib; the same holds for the sideband box and both spin boxes.
    units.Place(new QGroupBox(this), 212, 11, 120, 28);
    rateMode_ = AddRadioColumn(
        this, units, {QStringLiteral("Manual Rate Control"), QStringLiteral("Auto Rate Control")}, 219, 16, 108, 11);
    serialOnly_ << units.Place(new QGroupBox(this), 212, 42, 120, 28);
    method_ = AddRadioColumn(this, units, {QStringLiteral("Use RTS/DTR"), QStringLiteral("Use Serial Cmds")}, 219, 47,
                             108, 11);
    // The buttons themselves are collected here so that ShowMethod can switch them together with
    // their frames.
    for (QButtonGroup* group : {bitRate_, parity_, dataBits_, method_}) {
        for (QAbstractButton* button : group->buttons()) serialOnly_ << button;
    }
    upperSideband_ = units.Place(new QCheckBox(QStringLiteral("Upper Sideband"), this), 219, 75, 108, 10);

    auto* centerLabel = units.Place(new QLabel(QStringLiteral("Desired Center Frequency(Hz)"), this), 212, 89, 120, 8);
    centerFrequency_ = units.Place(MakeStepSpin(this, kMinCenterFrequencyHz, kMaxCenterFrequencyHz), 212, 99, 50, 13);
    centerLabel->setBuddy(centerFrequency_);
    auto* stepLabel = units.Place(new QLabel(QStringLiteral("Step Size(Hz)"), this), 212, 116, 120, 8);
    stepSize_ = units.Place(MakeStepSpin(this, kMinStepSizeHz, kMaxStepSizeHz), 212, 126, 50, 13);
    stepLabel->setBuddy(stepSize_);

    serialOnly_ << units.Place(new QGroupBox(QStringLiteral("Connector Pinouts"), this), 7, 142, 325, 40);
    serialOnly_ << units.Place(new QLabel(QStringLiteral(" RTS = Freq Step Up          DTR = Freq Step Down"), this),
                               14, 152, 311, 8);
    serialOnly_ << units.Place(
        new QLabel(QStringLiteral("For 9 pin --       Pin 7=RTS      Pin 4=DTR      Pin 3=TXData    Pin 5=GND"), this),
        14, 161, 311, 8);
    serialOnly_ << units.Place(
        new QLabel(QStringLiteral("For 25 pin --     Pin 4=RTS      Pin 20=DTR   Pin 2=TXData     Pin 7=GND"), this),
        14, 170, 311, 8);

    auto* upLabel = units.Place(new QLabel(QStringLiteral("UP ASCII String"), this), 14, 190, 60, 8);
    upString_ = units.Place(new QLineEdit(this), 76, 188, 130, 12);
    upLabel->setBuddy(upString_);
    auto* downLabel = units.Place(new QLabel(QStringLiteral("DN ASCII String"), this), 14, 204, 60, 8);
    downString_ = units.Place(new QLineEdit(this), 76, 202, 130, 12);
    downLabel->setBuddy(downString_);
    // The command strings and their labels apply only to serial commands, so they are switched off
    // with Hamlib.
    serialOnly_ << upLabel << upString_ << downLabel << downString_;
    serialOnly_ << units.Place(
        new QLabel(QStringLiteral("Use [ ] to insert decimal byte codes for example-- [255][0][43]"), this), 14, 218,
        318, 8);
    serialOnly_ << units.Place(new QLabel(QStringLiteral("Make sure there are no unwanted spaces"), this), 14, 227, 318,
                               8);

    // The Hamlib box fills the bottom band of the dialog and is enabled only by ShowMethod.
    hamlib_ = units.Place(new CHamlibRigBox(units, models, this), 7, 238, 325, 61);

    PlaceOkCancel(this, units, 225, 303);
}

void CRigSetupDialog::LoadFrom(const TelvarSettings& settings, const PortProbe& portUsable)
{
    // Hamlib counts as the stored choice only when UseHamlib is set and RigMode also has
    // kRigPortBit. If UseHamlib is set without the bit, ComPort is selected instead.
    const bool hamlib = settings.UseHamlib && (settings.RigMode & TelvarSettings::kRigPortBit);
    storedPort_ = hamlib ? kHamlibChoice : settings.ComPort;
    storedRateMode_ = settings.RigMode & TelvarSettings::kRateModeMask;
    storedSerialParams_ = settings.SerialParams;

    // Port 0 is always enabled. Ports 1 to 8 are enabled only when a probe is given and it accepts
    // them, so an empty probe greys all of them. The Hamlib button is not touched here.
    for (int port = 0; port < kPortCount; ++port) {
        const bool usable = port == 0 || (portUsable && portUsable(port));
        port_->button(port)->setEnabled(usable);
        portPaths_[port]->setEnabled(usable);
    }
    // checked even when greyed, so that a port in use elsewhere is not lost
    CheckOrNone(port_, storedPort_);
    hamlib_->LoadFrom(settings);
    CheckOrNone(rateMode_, storedRateMode_);
    // Each field unpacked from SerialParams is used directly as a button id. A value beyond a
    // group's buttons leaves that group unchecked, and StoreTo then writes the stored field back.
    CheckOrNone(dataBits_, mvSerialSetting(storedSerialParams_, MV_SERIAL_DATA_BITS));
    CheckOrNone(parity_, mvSerialSetting(storedSerialParams_, MV_SERIAL_PARITY));
    CheckOrNone(bitRate_, mvSerialSetting(storedSerialParams_, MV_SERIAL_BIT_RATE));
    CheckOrNone(method_, mvSerialSetting(storedSerialParams_, MV_SERIAL_METHOD));
    upperSideband_->setChecked(settings.UpperSideband != 0);
    centerFrequency_->setValue(settings.CenterFrequency);
    // ShowMethod must run before the step size is set, because QSpinBox::setValue clamps to the
    // range. With the serial minimum of 10 still in place, a stored Hamlib step of 5 would become
    // 10.
    ShowMethod();
    stepSize_->setValue(settings.StepSize);
    upString_->setText(settings.UPString);
    downString_->setText(settings.DNString);
}

void CRigSetupDialog::ShowMethod()
{
    // When no port button is checked, checkedId() returns -1 and the serial controls stay enabled.
    const bool hamlib = port_->checkedId() == kHamlibChoice;
    hamlib_->setEnabled(hamlib);
    // Hamlib talks to the radio its own way: the serial line and its strings do not apply
    for (QWidget* widget : serialOnly_) widget->setEnabled(!hamlib);
    // Returning from Hamlib raises the minimum again, and QSpinBox clamps the current value up: a
    // step of 7 becomes 10.
    stepSize_->setMinimum(hamlib ? TelvarSettings::kMinHamlibStepSize : kMinStepSizeHz);
    stepSize_->setSingleStep(hamlib ? 1 : kSpinStepHz);
}

void CRigSetupDialog::StoreTo(TelvarSettings& settings) const
{
    // An unchecked group falls back to what LoadFrom stored, so a port that was never checked
    // keeps its old value.
    const int choice = CheckedOr(port_, storedPort_);
    const int rateMode = CheckedOr(rateMode_, storedRateMode_);
    settings.UseHamlib = choice == kHamlibChoice;
    // With Hamlib the serial port number is stored as 0.
    const int port = settings.UseHamlib ? 0 : choice;
    settings.ComPort = port;
    // With "None" and rate mode 1, RigMode is stored as 1 without kRigPortBit.
    settings.RigMode = port != 0 || settings.UseHamlib ? (rateMode | TelvarSettings::kRigPortBit) : rateMode;
    hamlib_->StoreTo(settings);
    // Each of the four fields falls back separately to its own field unpacked from the stored
    // SerialParams.
    settings.SerialParams =
        mvPackSerialSettings(CheckedOr(dataBits_, mvSerialSetting(storedSerialParams_, MV_SERIAL_DATA_BITS)),
                             CheckedOr(parity_, mvSerialSetting(storedSerialParams_, MV_SERIAL_PARITY)),
                             CheckedOr(bitRate_, mvSerialSetting(storedSerialParams_, MV_SERIAL_BIT_RATE)),
                             CheckedOr(method_, mvSerialSetting(storedSerialParams_, MV_SERIAL_METHOD)));
    settings.UpperSideband = upperSideband_->isChecked() ? 1 : 0;
    settings.UPString = upString_->text();
    settings.DNString = downString_->text();
    settings.CenterFrequency = centerFrequency_->value();
    settings.StepSize = stepSize_->value();
}

// AddRadioColumn creates only QRadioButton objects, so the static_cast matches the real type; an
// unknown id yields null.
QRadioButton* CRigSetupDialog::PortButton(int port) const { return static_cast<QRadioButton*>(port_->button(port)); }
QRadioButton* CRigSetupDialog::BitRateButton(int index) const
{
    return static_cast<QRadioButton*>(bitRate_->button(index));
}
QRadioButton* CRigSetupDialog::ParityButton(int index) const
{
    return static_cast<QRadioButton*>(parity_->button(index));
}
QRadioButton* CRigSetupDialog::DataBitsButton(int index) const
{
    return static_cast<QRadioButton*>(dataBits_->button(index));
}
QRadioButton* CRigSetupDialog::RateModeButton(int mode) const
{
    return static_cast<QRadioButton*>(rateMode_->button(mode));
}
QRadioButton* CRigSetupDialog::MethodButton(int method) const
{
    return static_cast<QRadioButton*>(method_->button(method));
}

bool RunRigSetupDialog(QWidget* parent, TelvarSettings& settings, const DialogRun& run)
{
    // This runs before the dialog is constructed, because the constructor probes each port through
    // checkComPort.
    Library().setRigCtrlOptions(0, 0, 0, 0, 0, 100);
    CRigSetupDialog dialog(
        settings, [](int port) { return Library().checkComPort(port) != 0; }, CHamlibRigBox::LibraryModels(), parent);
    // On Cancel the settings are left untouched.
    if (run.Exec(dialog) != QDialog::Accepted) return false;
    dialog.StoreTo(settings);
    return true;
}
