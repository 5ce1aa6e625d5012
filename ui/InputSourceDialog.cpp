/*
 * A dialog for choosing where the received signal comes from: the sound card, a wave file or a
 * recorded .raw/.tlm file, together with the detector and a start offset for wave files. The
 * constructor builds the controls and copies the settings into member fields. It then enables only
 * the chosen source's controls and checks the selected files. The controls change only those
 * members, and StoreTo copies them back into the settings only after RunInputSourceDialog sees the
 * dialog accepted. A wave file is tested through fnCheckWavePath and a data file is counted
 * through LogFiles; a failed test puts a message where the file name is shown.
 */
#include "InputSourceDialog.h"

#include "DialogUnits.h"
#include "LogFiles.h"
#include "moravel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The highest start offset, in seconds, that accept lets through.
constexpr int kMaxStartOffsetSeconds = 10000;
// Used to turn a wave file's frame count into seconds.
constexpr int kReceiveRate = 8000;
constexpr auto kOpenExisting = CommonDialogs::FileRequest::Kind::OpenExisting;

} // namespace

CInputSourceDialog::CInputSourceDialog(const TelvarSettings& settings, const QStringList& deviceNames,
                                       CommonDialogs& commonDialogs, QWidget* parent)
    : QDialog(parent),
      commonDialogs_(commonDialogs)
{
    BuildControls(deviceNames);
    LoadFrom(settings);
    // -1, the default input, is the first entry; a device that is gone selects none
    const int entry = soundDevice_ + 1;
    // Entry 0 is the default input, so soundDevice_ -1 selects entry 0. A device number past the
    // list, such as 5 with three entries, leaves nothing selected.
    deviceList_->setCurrentIndex(entry >= 0 && entry < deviceList_->count() ? entry : -1);
    EnableForSource();
    // A data file is measured only when it is the chosen source, so the block count is filled in
    // before the dialog shows.
    if (source_ == TelvarSettings::kDataFile) MeasureDataFile();
    // Until a wave file has been chosen there is nothing to check, and an error
    // message before the dialog even shows would only puzzle a newcomer.
    if (!wavePath_.trimmed().isEmpty()) CheckWaveFile();
    ShowValues();
}

void CInputSourceDialog::BuildControls(const QStringList& deviceNames)
{
    setWindowTitle(QStringLiteral("Select Input Source"));
    const DialogUnits units(font());
    // The dialog's size comes from dialog units, so it follows the font in use.
    setFixedSize(units.ToPixels(0, 0, 264, 218).size());

    static const char* const kSourceCaptions[] = {"Use Soundcard Input", "Use Wave File Input",
                                                  "Use .raw/.tlm Data File Input"};
    static const int kSourceTops[] = {8, 24, 38};
    sourceGroup_ = new QButtonGroup(this);
    for (int source = 0; source < 3; ++source) {
        auto* button = units.Place(new QRadioButton(QString::fromLatin1(kSourceCaptions[source]), this), 7,
                                   kSourceTops[source], 150, 10);
        // The button id is the source number. SelectSource stores it in source_, where it is
        // compared with TelvarSettings' source constants.
        sourceGroup_->addButton(button, source);
    }
    // The first button is cut to 110 units so it ends before the device list, which starts at x
    // 120.
    sourceGroup_->button(0)->resize(units.XToPixels(110), sourceGroup_->button(0)->height());
    connect(sourceGroup_, &QButtonGroup::idClicked, this, &CInputSourceDialog::SelectSource);

    deviceList_ = units.Place(new QComboBox(this), 120, 6, 137, 14);
    deviceList_->addItem(QStringLiteral("Use Default SoundCard"));
    deviceList_->addItems(deviceNames);
    // The index - 1 undoes the default entry at the top, so choosing that entry gives -1.
    connect(deviceList_, &QComboBox::activated, this, [this](int index) { soundDevice_ = index - 1; });

    units.Place(new QGroupBox(QStringLiteral("Wave File"), this), 7, 52, 250, 70);
    waveFileButton_ = units.Place(new QPushButton(QStringLiteral("Select .wav File....."), this), 15, 64, 90, 14);
    connect(waveFileButton_, &QPushButton::clicked, this, &CInputSourceDialog::ChooseWaveFile);
    waveNameLabel_ = units.Place(new QLabel(QStringLiteral("Wave File Name"), this), 110, 67, 140, 8);
    // CheckWaveFile fills this label, and it stays empty while no usable wave file has been
    // chosen.
    waveLengthLabel_ = units.Place(new QLabel(this), 15, 84, 235, 8);
    startOffsetEdit_ = units.Place(new QLineEdit(this), 15, 100, 40, 13);
    auto* offsetLabel = units.Place(new QLabel(QStringLiteral("Starting Offset (Seconds)"), this), 60, 102, 150, 8);
    offsetLabel->setBuddy(startOffsetEdit_);

    units.Place(new QGroupBox(QStringLiteral("Telemetry/Raw Data File"), this), 7, 128, 250, 60);
    dataFileButton_ = units.Place(new QPushButton(QStringLiteral("Select .raw/.tlm File....."), this), 15, 140, 90, 14);
    connect(dataFileButton_, &QPushButton::clicked, this, &CInputSourceDialog::ChooseDataFile);
    dataNameLabel_ = units.Place(new QLabel(QStringLiteral("Raw FileName"), this), 110, 143, 140, 8);
    blockCountLabel_ = units.Place(new QLabel(this), 15, 163, 30, 8);
    blockCountLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    units.Place(new QLabel(QStringLiteral("Number of Data Blocks in File"), this), 50, 163, 150, 8);

    auto* detectorLabel = units.Place(new QLabel(QStringLiteral("Detector:"), this), 7, 200, 32, 8);
    detectorList_ = units.Place(new QComboBox(this), 40, 197, 104, 14);
    detectorList_->addItems({QStringLiteral("Standard"), QStringLiteral("Coherent (more sensitive)")});
    detectorList_->setToolTip(QStringLiteral("Coherent follows the carrier's phase and needs about 2 dB less signal"));
    detectorLabel->setBuddy(detectorList_);
    // The list index is stored as the detector. LoadFrom sets the list from the same value.
    connect(detectorList_, &QComboBox::activated, this, [this](int index) { detector_ = index; });

    PlaceOkCancel(this, units, 150, 197);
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
    // Any stored value other than coherent is read as standard.
    detector_ = settings.Detector == TelvarSettings::kCoherentDetector ? TelvarSettings::kCoherentDetector
                                                                       : TelvarSettings::kStandardDetector;
    detectorList_->setCurrentIndex(detector_);
}

// Called only after the dialog has been accepted, so a cancelled dialog leaves the settings
// untouched.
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
}

QRadioButton* CInputSourceDialog::SourceButton(int source) const
{
    return static_cast<QRadioButton*>(sourceGroup_->button(source));
}

void CInputSourceDialog::ShowValues()
{
    // No radio button is checked when source_ has no button with that id.
    if (QAbstractButton* button = sourceGroup_->button(source_)) button->setChecked(true);
    ShowFitted(waveNameLabel_, waveName_);
    ShowFitted(dataNameLabel_, rawName_);
}

void CInputSourceDialog::EnableForSource()
{
    // Exactly one source's controls are enabled. The start offset edit is not changed here.
    const bool soundCard = source_ == TelvarSettings::kSoundCard;
    const bool waveFile = source_ == TelvarSettings::kWaveFile;
    const bool dataFile = source_ == TelvarSettings::kDataFile;
    deviceList_->setEnabled(soundCard);
    waveFileButton_->setEnabled(waveFile);
    waveNameLabel_->setEnabled(waveFile);
    dataFileButton_->setEnabled(dataFile);
    dataNameLabel_->setEnabled(dataFile);
    blockCountLabel_->setEnabled(dataFile);
}

void CInputSourceDialog::SelectSource(int source)
{
    source_ = source;
    EnableForSource();
    // Switching to the data file source counts its records again, in case the file has changed
    // since it was chosen.
    if (source_ == TelvarSettings::kDataFile) MeasureDataFile();
    ShowValues();
}

void CInputSourceDialog::ChooseWaveFile()
{
    const CommonDialogs::FileRequest request{kOpenExisting, QStringLiteral("Select Wave File"),
                                             QStringLiteral("Wave Files (*.wav)"), QStringLiteral("wav"), wavePath_};
    // When the file dialog is cancelled, the name and path stay as they were.
    if (const auto chosen = commonDialogs_.ChooseFile(this, request)) {
        waveName_ = QFileInfo(*chosen).fileName();
        wavePath_ = *chosen;
        CheckWaveFile();
    }
    ShowValues();
}

void CInputSourceDialog::ChooseDataFile()
{
    const CommonDialogs::FileRequest request{
        kOpenExisting, QStringLiteral("Select Data File"),
        QStringLiteral("Good CRC Telemetry Files (*.tlm);;Raw Telemetry Files (*.raw)"), QString(), rawPath_};
    if (const auto chosen = commonDialogs_.ChooseFile(this, request)) {
        rawName_ = QFileInfo(*chosen).fileName();
        rawPath_ = *chosen;
        MeasureDataFile();
    }
    ShowValues();
}

void CInputSourceDialog::CheckWaveFile()
{
    int frames = 0;
    // A nonzero result means the file cannot be used. While the dialog is not yet visible, which
    // is the case during the constructor, the message goes to its parent.
    if (fnCheckWavePath(QFile::encodeName(wavePath_).constData(), &frames) != 0) {
        commonDialogs_.ShowMessage(isVisible() ? this : parentWidget(),
                                   QStringLiteral("Error opening Wave file.\nWave file must be 8000Hz format."));
        // Only the shown name is replaced. wavePath_ keeps the path that failed.
        waveName_ = QStringLiteral(" Invalid wave file");
        waveLengthLabel_->clear();
        return;
    }
    // Integer division rounds down, so 123456 frames show as 15 seconds.
    waveLengthLabel_->setText(QStringLiteral("File is %1 Seconds at 8000sps").arg(frames / kReceiveRate));
}

void CInputSourceDialog::MeasureDataFile()
{
    // A negative count means the file could not be opened.
    const int count = LogFiles::CountRecords(rawPath_);
    if (count < 0) return; // cannot be opened: the previous name and count stay
    blockCount_ = count;
    if (count >= 1) {
        blockCountLabel_->setText(QString::number(count));
    } else {
        // With no whole record in the file, the path is cleared and the name field carries the
        // reason instead.
        rawName_ = QStringLiteral("File too small");
        rawPath_.clear();
    }
}

void CInputSourceDialog::accept()
{
    // If the text is not a whole number from 0 to kMaxStartOffsetSeconds, TakeWholeNumber has
    // already told the user, and the dialog stays open.
    const auto offset = TakeWholeNumber(
        startOffsetEdit_, 0, kMaxStartOffsetSeconds,
        QStringLiteral("Please enter an integer between 0 and %1.").arg(kMaxStartOffsetSeconds), commonDialogs_);
    if (!offset) return;
    startOffset_ = *offset;
    QDialog::accept();
}

QStringList InputDeviceNames()
{
    QStringList names;
    const int count = fnGetInputDeviceCount();
    for (int i = 0; i < count; ++i) {
        // Each name is read into a buffer filled with zeros. An index whose name cannot be read is
        // left out of the list.
        char name[256] = {};
        if (fnGetInputDeviceName(i, name, sizeof name) >= 0) names << QString::fromUtf8(name);
    }
    return names;
}

bool RunInputSourceDialog(QWidget* parent, TelvarSettings& settings, const QStringList& deviceNames,
                          const DialogRun& run)
{
    CInputSourceDialog dialog(settings, deviceNames, run.Dialogs(), parent);
    // Anything other than Accepted returns false without touching the settings.
    if (run.Exec(dialog) != QDialog::Accepted) return false;
    dialog.StoreTo(settings);
    return true;
}
