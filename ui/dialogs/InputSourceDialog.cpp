/*
 * Implements the input source dialog, where five radio buttons choose sound card, wave file, data
 * file, UDP network audio or an SDR, each with its own controls. LoadFrom copies the settings into
 * member fields, and those fields change as the user works: list activations, file choosers, and
 * text validated on OK. StoreTo writes the fields back, and RunInputSourceDialog calls it only
 * after the dialog is accepted. Choosing a source enables its controls and, for the two file
 * sources, examines the chosen file through the library or the log reader.
 */
#include "InputSourceDialog.h"
#include "LibraryCalls.h"

#include "DialogUnits.h"
#include "LogFiles.h"
#include "moravel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Upper bound of the starting offset accepted on OK.
constexpr int kMaxStartOffsetSeconds = 10000;
// The rate a checked wave file is measured at; frames divided by it give whole seconds.
constexpr int kReceiveRate = 8000;
constexpr auto kOpenExisting = CommonDialogs::FileRequest::Kind::OpenExisting;
// Size of the buffer the library fills with the reason a file could not be opened.
constexpr int kErrorDetailBytes = 1024;

const char* const kAudioFileFilter = "Audio Files (*.wav *.flac *.ogg *.oga *.aif *.aiff *.au *.w64 *.rf64 *.caf);;"
                                     "Wave Files (*.wav);;All Files (*)";
// both logs first: a .raw typed or picked under a .tlm-only filter was not accepted
const char* const kDataFileFilter = "Telemetry Log Files (*.raw *.tlm);;Good CRC Telemetry Files (*.tlm);;"
                                    "Raw Telemetry Files (*.raw);;All Files (*)";

// An address the library can receive on: numeric IPv4 or IPv6, or "localhost".
bool IsReceiveAddress(const QString& text)
{
    // QHostAddress is null for text that is not a numeric address, so any host name other than
    // localhost is refused.
    return text == QLatin1String("localhost") || !QHostAddress(text).isNull();
}

} // namespace

CInputSourceDialog::CInputSourceDialog(const TelvarSettings& settings, const QStringList& deviceNames,
                                       CommonDialogs& commonDialogs, QWidget* parent,
                                       const QVector<CSdrInputBox::Device>& sdrDevices)
    : QDialog(parent),
      commonDialogs_(commonDialogs)
{
    // The controls must exist before LoadFrom, which writes into them.
    BuildControls(deviceNames, sdrDevices);
    LoadFrom(settings);
    // -1, the default input, is the first entry; a device that is gone selects none
    const int entry = soundDevice_ + 1;
    // Device 0 becomes entry 1; a device number past the list, or below -1, leaves no entry
    // selected.
    deviceList_->setCurrentIndex(entry >= 0 && entry < deviceList_->count() ? entry : -1);
    EnableForSource();
    // The block count label starts empty unless the data file is the source.
    if (source_ == TelvarSettings::kDataFile) MeasureDataFile();
    // A stored recording is checked only while it is the source: a bad one left from
    // an earlier choice must not greet every opening of the dialog.
    if (source_ == TelvarSettings::kWaveFile) CheckStoredWaveFile();
    // Last, so the names set by the checks above, such as a failure notice, are the ones shown.
    ShowValues();
}

void CInputSourceDialog::BuildControls(const QStringList& deviceNames, const QVector<CSdrInputBox::Device>& sdrDevices)
{
    setWindowTitle(QStringLiteral("Select Input Source"));
    const DialogUnits units(font());
    // Fixed at 462 by 278 dialog units, enough for both columns and the OK/Cancel row at y 259.
    setFixedSize(units.ToPixels(0, 0, 462, 278).size());

    static const char* const kSourceCaptions[] = {"Use Soundcard Input", "Use Wave File Input",
                                                  "Use .raw/.tlm Data File Input"};
    static const int kSourceTops[] = {8, 24, 38};
    sourceGroup_ = new QButtonGroup(this);
    // The button id is what SelectSource stores in source_.
    for (int source = 0; source < 3; ++source) {
        auto* button = units.Place(new QRadioButton(QString::fromLatin1(kSourceCaptions[source]), this), 7,
                                   kSourceTops[source], 150, 10);
        sourceGroup_->addButton(button, source);
    }
    // Narrowed to 110 units so it ends at x 117, before the device list that starts at x 120.
    sourceGroup_->button(0)->resize(units.XToPixels(110), sourceGroup_->button(0)->height());
    connect(sourceGroup_, &QButtonGroup::idClicked, this, &CInputSourceDialog::SelectSource);

    deviceList_ = units.Place(new QComboBox(this), 120, 6, 137, 14);
    deviceList_->addItem(QStringLiteral("Use Default SoundCard"));
    deviceList_->addItems(deviceNames);
    // activated fires only on a user's choice; the entry index less one is the device number, so
    // the default entry gives -1.
    connect(deviceList_, &QComboBox::activated, this, [this](int index) { soundDevice_ = index - 1; });

    units.Place(new QGroupBox(QStringLiteral("Wave File"), this), 7, 52, 250, 70);
    waveFileButton_ = units.Place(new QPushButton(QStringLiteral("Select .wav File....."), this), 15, 64, 90, 14);
    // the caption names .wav; every format the file filter lists is taken
    waveFileButton_->setToolTip(QStringLiteral("A recording in WAV, FLAC, Ogg, AIFF, AU, W64, RF64 or CAF format"));
    connect(waveFileButton_, &QPushButton::clicked, this, &CInputSourceDialog::ChooseWaveFile);
    waveNameLabel_ = units.Place(new QLabel(QStringLiteral("Wave File Name"), this), 110, 67, 140, 8);
    waveLengthLabel_ = units.Place(new QLabel(this), 15, 84, 235, 8);
    startOffsetEdit_ = units.Place(new QLineEdit(this), 15, 100, 40, 13);
    auto* offsetLabel = units.Place(new QLabel(QStringLiteral("Starting Offset (Seconds)"), this), 60, 102, 100, 8);
    offsetLabel->setBuddy(startOffsetEdit_);
    channelList_ = units.Place(new QComboBox(this), 190, 99, 60, 14);
    channelList_->setToolTip(QStringLiteral("The channel of the recording to receive"));
    // Channels are numbered from 1 and entries from 0.
    connect(channelList_, &QComboBox::activated, this, [this](int index) { waveChannel_ = index + 1; });

    units.Place(new QGroupBox(QStringLiteral("Telemetry/Raw Data File"), this), 7, 128, 250, 60);
    dataFileButton_ = units.Place(new QPushButton(QStringLiteral("Select .raw/.tlm File....."), this), 15, 140, 90, 14);
    connect(dataFileButton_, &QPushButton::clicked, this, &CInputSourceDialog::ChooseDataFile);
    dataNameLabel_ = units.Place(new QLabel(QStringLiteral("Raw FileName"), this), 110, 143, 140, 8);
    blockCountLabel_ = units.Place(new QLabel(this), 15, 163, 30, 8);
    blockCountLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    units.Place(new QLabel(QStringLiteral("Number of Data Blocks in File"), this), 50, 163, 150, 8);

    auto* detectorLabel = units.Place(new QLabel(QStringLiteral("Detector:"), this), 7, 262, 32, 8);
    detectorList_ = units.Place(new QComboBox(this), 40, 259, 104, 14);
    detectorList_->addItems({QStringLiteral("Standard"), QStringLiteral("Coherent (more sensitive)")});
    detectorList_->setToolTip(QStringLiteral("Coherent follows the carrier's phase and needs 1.5 to 2 dB less signal"));
    detectorLabel->setBuddy(detectorList_);
    // The entry index is the detector value, just as LoadFrom sets the index from detector_.
    connect(detectorList_, &QComboBox::activated, this, [this](int index) { detector_ = index; });

    BuildNetworkControls(units);

    // the fifth source, in a column of its own
    auto* sdrButton = units.Place(new QRadioButton(QStringLiteral("SDR (IQ)"), this), 264, 8, 150, 10);
    sourceGroup_->addButton(sdrButton, TelvarSettings::kSdr);
    sdrBox_ = units.Place(new CSdrInputBox(units, sdrDevices, commonDialogs_, this), 264, 20, 192, 198);

    PlaceOkCancel(this, units, 348, 259);
}

// UDP audio from an SDR program: the fourth source, below the other three's controls.
void CInputSourceDialog::BuildNetworkControls(const DialogUnits& units)
{
    auto* button = units.Place(new QRadioButton(QStringLiteral("Network audio (UDP)"), this), 7, 194, 150, 10);
    sourceGroup_->addButton(button, TelvarSettings::kNetworkAudio);

    units.Place(new QGroupBox(QStringLiteral("Network Audio (UDP, 16-bit samples)"), this), 7, 206, 250, 44);
    // Each field is a label sitting 2 units lower to line up with the edit's text, the edit
    // starting 2 units after the label, and the label made the edit's buddy.
    const auto field = [this, &units](const char* caption, int x, int y, int labelWidth, int editWidth) {
        auto* label = units.Place(new QLabel(QString::fromLatin1(caption), this), x, y + 2, labelWidth, 8);
        auto* edit = units.Place(new QLineEdit(this), x + labelWidth + 2, y, editWidth, 13);
        label->setBuddy(edit);
        return edit;
    };
    netAddressEdit_ = field("Address", 15, 217, 40, 80);
    netPortEdit_ = field("Port", 145, 217, 40, 40);
    netRateEdit_ = field("Samples/s", 15, 233, 40, 50);
    netChannelsEdit_ = field("Channels", 145, 233, 40, 20);
}

void CInputSourceDialog::LoadFrom(const TelvarSettings& settings)
{
    source_ = settings.InputSource;
    soundDevice_ = settings.SoundDevice;
    waveName_ = settings.WaveName;
    wavePath_ = settings.WavePath;
    rawName_ = settings.RawName;
    rawPath_ = settings.RawPath;
    startOffset_ = settings.StartOffset;
    startOffsetEdit_->setText(QString::number(startOffset_));
    // Any stored value other than coherent becomes standard, so the detector list always has a
    // valid entry to show.
    detector_ = settings.Detector == TelvarSettings::kCoherentDetector ? TelvarSettings::kCoherentDetector
                                                                       : TelvarSettings::kStandardDetector;
    detectorList_->setCurrentIndex(detector_);
    waveChannel_ = settings.WaveChannel;
    // 0 means no recording has been checked yet, so only the stored channel is listed.
    ShowChannels(0);
    netAddress_ = settings.NetAudioAddress;
    netPort_ = settings.NetAudioPort;
    netRate_ = settings.NetAudioRate;
    netChannels_ = settings.NetAudioChannels;
    netAddressEdit_->setText(netAddress_);
    netPortEdit_->setText(QString::number(netPort_));
    netRateEdit_->setText(QString::number(netRate_));
    netChannelsEdit_->setText(QString::number(netChannels_));
    sdrBox_->LoadFrom(settings);
}

// Writes the member fields, not the edits: the offset and network values reach those fields only
// through accept.
void CInputSourceDialog::StoreTo(TelvarSettings& settings) const
{
    settings.InputSource = source_;
    settings.SoundDevice = soundDevice_;
    settings.WaveName = waveName_;
    settings.WavePath = wavePath_;
    settings.RawName = rawName_;
    settings.RawPath = rawPath_;
    settings.StartOffset = startOffset_;
    settings.Detector = detector_;
    settings.WaveChannel = waveChannel_;
    settings.NetAudioAddress = netAddress_;
    settings.NetAudioPort = netPort_;
    settings.NetAudioRate = netRate_;
    settings.NetAudioChannels = netChannels_;
    sdrBox_->StoreTo(settings);
}

QRadioButton* CInputSourceDialog::SourceButton(int source) const
{
    // Null for an id with no button; every button added to the group is a QRadioButton, which
    // makes the cast hold.
    return static_cast<QRadioButton*>(sourceGroup_->button(source));
}

void CInputSourceDialog::ShowValues()
{
    // A source with no button leaves the buttons as they are.
    if (QAbstractButton* button = sourceGroup_->button(source_)) button->setChecked(true);
    ShowFitted(waveNameLabel_, waveName_);
    ShowFitted(dataNameLabel_, rawName_);
}

void CInputSourceDialog::EnableForSource()
{
    const bool soundCard = source_ == TelvarSettings::kSoundCard;
    const bool waveFile = source_ == TelvarSettings::kWaveFile;
    const bool dataFile = source_ == TelvarSettings::kDataFile;
    const bool network = source_ == TelvarSettings::kNetworkAudio;
    deviceList_->setEnabled(soundCard);
    // A channel choice is offered only when the recording has more than one channel.
    channelList_->setEnabled(waveFile && channelList_->count() > 1);
    for (QLineEdit* edit : {netAddressEdit_, netPortEdit_, netRateEdit_, netChannelsEdit_}) edit->setEnabled(network);
    waveFileButton_->setEnabled(waveFile);
    waveNameLabel_->setEnabled(waveFile);
    dataFileButton_->setEnabled(dataFile);
    dataNameLabel_->setEnabled(dataFile);
    blockCountLabel_->setEnabled(dataFile);
    sdrBox_->SetActive(source_ == TelvarSettings::kSdr);
}

void CInputSourceDialog::SelectSource(int source)
{
    // The same checks as at opening run each time a source is picked.
    source_ = source;
    EnableForSource();
    if (source_ == TelvarSettings::kDataFile) MeasureDataFile();
    if (source_ == TelvarSettings::kWaveFile) CheckStoredWaveFile();
    ShowValues();
}

// waveChecked_ is set by every CheckWaveFile, so a stored recording is checked at most once per
// dialog, however often the wave source is picked again.
void CInputSourceDialog::CheckStoredWaveFile()
{
    // until a wave file has been chosen there is nothing to check
    if (waveChecked_ || wavePath_.trimmed().isEmpty()) return;
    CheckWaveFile();
}

void CInputSourceDialog::ChooseWaveFile()
{
    const CommonDialogs::FileRequest request{kOpenExisting, QStringLiteral("Select Wave File"),
                                             QLatin1String(kAudioFileFilter), QStringLiteral("wav"), wavePath_};
    // A cancelled chooser leaves the name and path as they were.
    if (const auto chosen = commonDialogs_.ChooseFile(this, request)) {
        waveName_ = QFileInfo(*chosen).fileName();
        wavePath_ = *chosen;
        CheckWaveFile();
    }
    ShowValues();
}

void CInputSourceDialog::ChooseDataFile()
{
    const CommonDialogs::FileRequest request{kOpenExisting, QStringLiteral("Select Data File"),
                                             QLatin1String(kDataFileFilter), QString(), rawPath_};
    if (const auto chosen = commonDialogs_.ChooseFile(this, request)) {
        // An empty reason means the file is a block log; any other reason is shown and the
        // previous file stays.
        const QString notALog = LogFiles::WhyNotABlockLog(*chosen);
        if (!notALog.isEmpty()) {
            commonDialogs_.ShowMessage(this, notALog + QLatin1Char('.'));
        } else {
            rawName_ = QFileInfo(*chosen).fileName();
            rawPath_ = *chosen;
            MeasureDataFile();
        }
    }
    ShowValues();
}

// An 8000 Hz mono wave file is measured as ever; any other recording the library
// can receive says its rate and channels, and offers its channels.
void CInputSourceDialog::CheckWaveFile()
{
    // Set first, so even a failed check is not repeated by CheckStoredWaveFile.
    waveChecked_ = true;
    const QByteArray path = QFile::encodeName(wavePath_);
    int frames = 0;
    // The first check succeeding means the 8000 Hz mono form; 20000 frames shows as 2 seconds,
    // since the division drops the remainder.
    if (Library().checkWavePath(path.constData(), &frames) == 0) {
        waveLengthLabel_->setText(QStringLiteral("File is %1 Seconds at 8000sps").arg(frames / kReceiveRate));
        ShowChannels(1);
        return;
    }
    long long length = 0;
    int rate = 0;
    int channels = 0;
    if (Library().probeAudioFile(path.constData(), &length, &rate, &channels) == 0) {
        // Example: 480000 frames at 48000 with 2 channels reads "File is 10 Seconds at 48000sps, 2
        // channels".
        waveLengthLabel_->setText(QStringLiteral("File is %1 Seconds at %2sps, %3 %4")
                                      .arg(length / rate)
                                      .arg(rate)
                                      .arg(channels)
                                      .arg(channels == 1 ? QStringLiteral("channel") : QStringLiteral("channels")));
        ShowChannels(channels);
        return;
    }
    char detail[kErrorDetailBytes] = {};
    Library().getErrorDetail(detail, sizeof detail);
    // While the dialog is not yet shown, as in the check made during construction, the message
    // goes to its parent.
    commonDialogs_.ShowMessage(isVisible() ? this : parentWidget(),
                               QStringLiteral("Error opening Wave file.\n") + QString::fromLocal8Bit(detail));
    // The name label then shows the failure, while wavePath_ keeps the path.
    waveName_ = QStringLiteral(" Invalid wave file");
    waveLengthLabel_->clear();
    ShowChannels(0);
}

// The recording's channels to choose from; the chosen one stays when it is there.
// With 0 (no usable recording) the chosen channel alone is shown, and kept.
void CInputSourceDialog::ShowChannels(int channels)
{
    channelList_->clear();
    // A stored channel beyond the file's count falls back to 1: channel 3 with a stereo file lists
    // Channel 1 and Channel 2 with Channel 1 chosen.
    if (channels > 0 && waveChannel_ > channels) waveChannel_ = 1;
    // With 0 channels the list holds only the stored channel: channel 2 gives one entry, "Channel
    // 2", at index 0.
    const int first = channels > 0 ? 1 : waveChannel_;
    const int last = channels > 0 ? channels : waveChannel_;
    for (int channel = first; channel <= last; ++channel) {
        channelList_->addItem(QStringLiteral("Channel %1").arg(channel));
    }
    channelList_->setCurrentIndex(waveChannel_ - first);
    channelList_->setEnabled(source_ == TelvarSettings::kWaveFile && channels > 1);
}

void CInputSourceDialog::MeasureDataFile()
{
    const int count = LogFiles::CountRecords(rawPath_);
    if (count < 0) return; // cannot be opened: the previous name and count stay
    blockCount_ = count;
    // A log with no block is not kept as the source: its path is cleared and the name label says
    // why.
    if (count >= 1) {
        blockCountLabel_->setText(QString::number(count));
    } else {
        rawName_ = QStringLiteral("File too small");
        rawPath_.clear();
    }
}

void CInputSourceDialog::accept()
{
    // The offset is checked whatever the source; each Take call returns an empty result for a
    // refused value, and the dialog then stays open.
    const auto offset = TakeWholeNumber(
        startOffsetEdit_, 0, kMaxStartOffsetSeconds,
        QStringLiteral("Please enter an integer between 0 and %1.").arg(kMaxStartOffsetSeconds), commonDialogs_);
    if (!offset) return;
    if (source_ == TelvarSettings::kNetworkAudio && !TakeNetworkValues()) return;
    if (source_ == TelvarSettings::kSdr && !sdrBox_->TakeValues()) return;
    // The offset is stored only once every check has passed.
    startOffset_ = *offset;
    QDialog::accept();
}

bool CInputSourceDialog::TakeNetworkValues()
{
    const QString address = netAddressEdit_->text().trimmed();
    if (!IsReceiveAddress(address)) {
        commonDialogs_.ShowMessage(this, QStringLiteral("Please enter a numeric IPv4 or IPv6 address, such as "
                                                        "127.0.0.1 (this computer only) or 0.0.0.0 (every network)."));
        netAddressEdit_->setFocus();
        netAddressEdit_->selectAll();
        return false;
    }
    const auto port = TakeWholeNumber(netPortEdit_, 1, 65535,
                                      QStringLiteral("Please enter a port between 1 and 65535."), commonDialogs_);
    if (!port) return false;
    const auto rate = TakeWholeNumber(netRateEdit_, TelvarSettings::kMinAudioRate, TelvarSettings::kMaxAudioRate,
                                      QStringLiteral("Please enter a sample rate between %1 and %2.")
                                          .arg(TelvarSettings::kMinAudioRate)
                                          .arg(TelvarSettings::kMaxAudioRate),
                                      commonDialogs_);
    if (!rate) return false;
    const auto channels = TakeWholeNumber(
        netChannelsEdit_, 1, TelvarSettings::kMaxAudioChannels,
        QStringLiteral("Please enter a number of channels between 1 and %1.").arg(TelvarSettings::kMaxAudioChannels),
        commonDialogs_);
    if (!channels) return false;
    // All four network values are stored together, and only after each has passed.
    netAddress_ = address;
    netPort_ = *port;
    netRate_ = *rate;
    netChannels_ = *channels;
    return true;
}

QStringList InputDeviceNames()
{
    QStringList names;
    const int count = Library().getInputDeviceCount();
    for (int i = 0; i < count; ++i) {
        char name[256] = {};
        // A name the library refuses with a negative return is left out.
        if (Library().getInputDeviceName(i, name, sizeof name) >= 0) names << QString::fromUtf8(name);
    }
    return names;
}

bool RunInputSourceDialog(QWidget* parent, TelvarSettings& settings, const QStringList& deviceNames,
                          const DialogRun& run, const QVector<CSdrInputBox::Device>& sdrDevices)
{
    // The dialog works on its own copy of the values, so settings change only when it is accepted.
    CInputSourceDialog dialog(settings, deviceNames, run.Dialogs(), parent, sdrDevices);
    if (run.Exec(dialog) != QDialog::Accepted) return false;
    dialog.StoreTo(settings);
    return true;
}
