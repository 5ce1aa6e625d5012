#pragma once

#include "CommonDialogs.h"
#include "SdrInputBox.h"
#include "TelvarSettings.h"

#include <QDialog>
#include <QStringList>

class DialogUnits;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Where a receive takes its input from: the sound card (and which device), a
// recording (which channel, and where in it to start), a .raw/.tlm log file to step
// through, UDP audio from an SDR program (address, port, rate, channels), or an
// SDR's IQ samples (CSdrInputBox, at the right). Works on
// its own copy of the settings; nothing reaches the document unless the caller
// stores the values after OK.
class CInputSourceDialog : public QDialog {
public:
    // deviceNames: the sound-card inputs in the order the library numbers them;
    // sdrDevices: the SoapySDR devices found.
    // Checks the stored wave file while it is the source (a refused file is reported
    // before the dialog shows), else once the wave file is chosen as the source, and
    // measures the data file when that is the source.
    CInputSourceDialog(const TelvarSettings& settings, const QStringList& deviceNames, CommonDialogs& commonDialogs,
                       QWidget* parent = nullptr, const QVector<CSdrInputBox::Device>& sdrDevices = {});

    // InputSource, WaveName, WavePath, RawName, RawPath, SoundDevice, StartOffset,
    // Detector, WaveChannel, the NetAudio and the Sdr values.
    void StoreTo(TelvarSettings& settings) const;
    // Records of the data file as last measured.
    int BlockCount() const { return blockCount_; }

    // Takes the dialog's values only when the start offset is a whole number from
    // 0 to 10000, and, for UDP audio, the address, port, rate and channels are ones
    // the library takes, and for an SDR its settings are; otherwise says so and stays
    // open.
    void accept() override;

    QRadioButton* SourceButton(int source) const;
    QComboBox* DeviceList() const { return deviceList_; }
    QPushButton* WaveFileButton() const { return waveFileButton_; }
    QLabel* WaveNameLabel() const { return waveNameLabel_; }
    QLabel* WaveLengthLabel() const { return waveLengthLabel_; }
    QLineEdit* StartOffsetEdit() const { return startOffsetEdit_; }
    QPushButton* DataFileButton() const { return dataFileButton_; }
    QLabel* DataNameLabel() const { return dataNameLabel_; }
    QLabel* BlockCountLabel() const { return blockCountLabel_; }
    // Entries in the order of TelvarSettings::DetectorKind.
    QComboBox* DetectorList() const { return detectorList_; }
    QComboBox* ChannelList() const { return channelList_; }
    QLineEdit* NetAddressEdit() const { return netAddressEdit_; }
    QLineEdit* NetPortEdit() const { return netPortEdit_; }
    QLineEdit* NetRateEdit() const { return netRateEdit_; }
    QLineEdit* NetChannelsEdit() const { return netChannelsEdit_; }
    CSdrInputBox* SdrBox() const { return sdrBox_; }

private:
    void BuildControls(const QStringList& deviceNames, const QVector<CSdrInputBox::Device>& sdrDevices);
    void BuildNetworkControls(const DialogUnits& units);
    void ShowChannels(int channels);
    bool TakeNetworkValues();
    void LoadFrom(const TelvarSettings& settings);
    void ShowValues();
    void EnableForSource();
    void SelectSource(int source);
    void ChooseWaveFile();
    void ChooseDataFile();
    void CheckWaveFile();
    void CheckStoredWaveFile(); // once, and only when one was chosen
    void MeasureDataFile();

    CommonDialogs& commonDialogs_;

    int source_ = TelvarSettings::kSoundCard;
    int soundDevice_ = -1;
    QString waveName_;
    QString wavePath_;
    QString rawName_;
    QString rawPath_;
    int startOffset_ = 0;
    int blockCount_ = 0;
    int detector_ = TelvarSettings::kStandardDetector;
    int waveChannel_ = 1;
    bool waveChecked_ = false;
    QString netAddress_;
    int netPort_ = 0;
    int netRate_ = 0;
    int netChannels_ = 0;

    QButtonGroup* sourceGroup_ = nullptr;
    QComboBox* deviceList_ = nullptr;
    QPushButton* waveFileButton_ = nullptr;
    QLabel* waveNameLabel_ = nullptr;
    QLabel* waveLengthLabel_ = nullptr;
    QLineEdit* startOffsetEdit_ = nullptr;
    QPushButton* dataFileButton_ = nullptr;
    QLabel* dataNameLabel_ = nullptr;
    QLabel* blockCountLabel_ = nullptr;
    QComboBox* detectorList_ = nullptr;
    QComboBox* channelList_ = nullptr;
    QLineEdit* netAddressEdit_ = nullptr;
    QLineEdit* netPortEdit_ = nullptr;
    QLineEdit* netRateEdit_ = nullptr;
    QLineEdit* netChannelsEdit_ = nullptr;
    CSdrInputBox* sdrBox_ = nullptr;
};

// This machine's sound inputs, in the order the library numbers them; the library
// asks the sound layer afresh, also while it captures.
QStringList InputDeviceNames();

// Runs the dialog on a copy of `settings` with the given sound inputs and SDR
// devices; on OK stores its values into `settings`. True when OK was pressed. The
// caller applies the new source (the replay file's block count included).
bool RunInputSourceDialog(QWidget* parent, TelvarSettings& settings, const QStringList& deviceNames,
                          const DialogRun& run = {}, const QVector<CSdrInputBox::Device>& sdrDevices = {});
