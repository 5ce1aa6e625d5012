#pragma once

#include "CommonDialogs.h"
#include "HamlibRigBox.h"
#include "TelvarSettings.h"

#include <QDialog>
#include <QList>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// How the library steps the radio to follow the Doppler shift: the serial port and
// its line settings, pulses or command strings, or a radio through Hamlib; manual or
// automatic rate, sideband, audio centre frequency and step size. Works on its own
// copy of the settings. Ports that cannot be opened now are shown greyed; a stored
// one stays selected.
class CRigSetupDialog : public QDialog {
public:
    // Whether port 1..8 can be opened now; the library's own test in the program.
    using PortProbe = std::function<bool(int port)>;

    static constexpr int kPortCount = 9;             // "None" and ports 1 to 8
    static constexpr int kHamlibChoice = kPortCount; // the radio button after port 8
    static constexpr int kMinCenterFrequencyHz = 800;
    static constexpr int kMaxCenterFrequencyHz = 2500;
    static constexpr int kMinStepSizeHz = 10;
    static constexpr int kMaxStepSizeHz = 100;
    static constexpr int kSpinStepHz = 10;

    // models: Hamlib's list, as CHamlibRigBox::LibraryModels gives it.
    CRigSetupDialog(const TelvarSettings& settings, const PortProbe& portUsable,
                    const QVector<CHamlibRigBox::Model>& models = CHamlibRigBox::LibraryModels(),
                    QWidget* parent = nullptr);

    // ComPort, RigMode (bit 7 set with a port or Hamlib), SerialParams, UpperSideband,
    // CenterFrequency, StepSize, UPString, DNString, UseHamlib and the Hamlib radio.
    void StoreTo(TelvarSettings& settings) const;

    // One index per byte: data bits, parity, bit rate, method (byte 0 to 3).

    QRadioButton* PortButton(int port) const;
    QRadioButton* HamlibButton() const { return PortButton(kHamlibChoice); }
    CHamlibRigBox* HamlibBox() const { return hamlib_; }
    QLabel* PortPathLabel(int port) const { return portPaths_[port]; }
    QRadioButton* BitRateButton(int index) const;
    QRadioButton* ParityButton(int index) const;
    QRadioButton* DataBitsButton(int index) const;
    QRadioButton* RateModeButton(int mode) const;
    QRadioButton* MethodButton(int method) const;
    QCheckBox* UpperSidebandBox() const { return upperSideband_; }
    QSpinBox* CenterFrequencySpin() const { return centerFrequency_; }
    QSpinBox* StepSizeSpin() const { return stepSize_; }
    QLineEdit* UpStringEdit() const { return upString_; }
    QLineEdit* DownStringEdit() const { return downString_; }

private:
    void BuildControls(const QVector<CHamlibRigBox::Model>& models);
    void LoadFrom(const TelvarSettings& settings, const PortProbe& portUsable);
    // Hamlib's part takes part, and steps from 1 Hz, only while Hamlib is chosen.
    void ShowMethod();

    // What a group without a checked button keeps: the stored values.
    int storedPort_ = 0;
    int storedRateMode_ = 0;
    int storedSerialParams_ = 0;

    QButtonGroup* port_ = nullptr;
    QLabel* portPaths_[kPortCount] = {};
    QButtonGroup* bitRate_ = nullptr;
    QButtonGroup* parity_ = nullptr;
    QButtonGroup* dataBits_ = nullptr;
    QButtonGroup* rateMode_ = nullptr;
    QButtonGroup* method_ = nullptr;
    QCheckBox* upperSideband_ = nullptr;
    QSpinBox* centerFrequency_ = nullptr;
    QSpinBox* stepSize_ = nullptr;
    QLineEdit* upString_ = nullptr;
    QLineEdit* downString_ = nullptr;
    CHamlibRigBox* hamlib_ = nullptr;
    QList<QWidget*> serialOnly_; // the serial line's controls, off with Hamlib
};

// Releases the rig port (stopping rig control) so that every port can be tested,
// runs the dialog on a copy of `settings`, and on OK stores its values into
// `settings`. True when OK was pressed. Rig control stays stopped: the caller hands
// the rig settings to the library again in either case, and the command strings
// after OK.
bool RunRigSetupDialog(QWidget* parent, TelvarSettings& settings, const DialogRun& run = {});
