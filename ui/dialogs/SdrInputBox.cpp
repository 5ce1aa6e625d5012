/*
 * Builds the SDR part of the input dialog, checks its fields and keeps the last values that
 * passed. BuildControls creates the controls once, and LoadFrom copies the settings into taken_
 * and into the controls. EnableForKind decides which controls are usable; it runs after the kind,
 * format, automatic gain, active state or file changes. TakeValues checks the source and then the
 * tuning on a copy of taken_, and replaces taken_ only when every check passes, so StoreTo writes
 * either the loaded values or the last ones that passed. A file picked in the dialog is held in
 * chosenFile_ until TakeValues accepts it.
 */
#include "SdrInputBox.h"
#include "LibraryCalls.h"

#include "CommonDialogs.h"
#include "DialogUnits.h"
#include "TelvarSettings.h"
#include "moravel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <cmath>

namespace {

// The ";;" separators split the string into three filter entries for the file dialog, following
// Qt's filter syntax.
const char* const kIqFileFilter =
    "IQ Recordings (*.sigmf-meta *.sigmf-data *.cu8 *.cs8 *.cs16 *.cf32 *.raw *.iq *.bin);;"
    "SigMF Recordings (*.sigmf-meta *.sigmf-data);;All Files (*)";

// The format list in the order of MV_IQ_SIGMF .. MV_IQ_CF32.
const char* const kFormatNames[] = {"SigMF", "cu8", "cs8", "cs16", "cf32"};
// The loop in FormatOfName uses this as its bound, so it must equal the number of entries in
// kFormatNames.
constexpr int kFormatCount = 5;

QString Number(double value) { return QLocale::c().toString(value, 'f', 0); }

// The layout a file's name says: a SigMF recording by either of its files, raw
// samples by the suffixes SDR programs give them; -1 when the name says nothing.
int FormatOfName(const QString& path)
{
    // QFileInfo::suffix() is the text after the last dot, and lowering it lets "REC.CU8" match
    // cu8.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("sigmf-meta") || suffix == QLatin1String("sigmf-data")) return MV_IQ_SIGMF;
    // The loop starts after SigMF, which is handled above, and uses the format value as an index
    // into kFormatNames. Suffixes such as .raw, .iq and .bin return -1.
    for (int format = MV_IQ_CU8; format < kFormatCount; ++format) {
        if (suffix == QLatin1String(kFormatNames[format])) return format;
    }
    return -1;
}

// "host" or "host:port" with a port from 1 to 65535 (IPv6 in brackets).
bool IsServerAddress(const QString& text)
{
    // An empty entry, or one containing a space, is refused before any parsing.
    if (text.isEmpty() || text.contains(QLatin1Char(' '))) return false;
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    const int bracket = text.lastIndexOf(QLatin1Char(']'));
    // A colon inside brackets belongs to an IPv6 host: in "[::1]" the last colon is at index 3 and
    // the bracket at 4, so the text is accepted as a bare host. "localhost", which has no colon,
    // is accepted the same way.
    if (colon < 0 || colon < bracket) return true;
    // ":1234" has no host part and is refused.
    if (colon == 0) return false;
    bool number = false;
    // "host:" gives an empty number and "host:abc" gives a failed conversion, so both are refused;
    // "host:70000" fails the range check.
    const int port = text.mid(colon + 1).toInt(&number);
    return number && port >= 1 && port <= 65535;
}

} // namespace

QVector<CSdrInputBox::Device> CSdrInputBox::LibraryDevices()
{
    QVector<Device> devices;
    // When the library has no getSdrDeviceCount entry, the list is empty.
    const int count = Library().getSdrDeviceCount ? Library().getSdrDeviceCount() : 0;
    for (int i = 0; i < count; ++i) {
        char label[256] = {};
        char args[1024] = {};
        // A device whose lookup returns non-zero is skipped. The zeroed buffers keep the strings
        // terminated.
        if (Library().getSdrDevice(i, label, sizeof label, args, sizeof args) == 0)
            devices.push_back({QString::fromUtf8(label), QString::fromUtf8(args)});
    }
    return devices;
}

CSdrInputBox::CSdrInputBox(const DialogUnits& units, const QVector<Device>& devices, CommonDialogs& commonDialogs,
                           QWidget* parent)
    : QGroupBox(QStringLiteral("SDR (IQ samples, tuned in software)"), parent),
      commonDialogs_(commonDialogs)
{
    BuildControls(units, devices);
}

void CSdrInputBox::BuildControls(const DialogUnits& units, const QVector<Device>& devices)
{
    // Each caption is placed at x 8, two units below the top of its control, and becomes that
    // control's buddy.
    const auto label = [this, &units](const char* caption, int y, QWidget* buddy) {
        auto* text = units.Place(new QLabel(QString::fromUtf8(caption), this), 8, y + 2, 52, 8);
        text->setBuddy(buddy);
    };
    kind_ = units.Place(new QComboBox(this), 62, 12, 122, 14);
    kind_->addItems(
        {QStringLiteral("SoapySDR device"), QStringLiteral("rtl_tcp server"), QStringLiteral("IQ recording")});
    label("Receive from", 12, kind_);
    // QComboBox::activated fires only on a user choice, not on setCurrentIndex, so LoadFrom calls
    // EnableForKind itself.
    connect(kind_, &QComboBox::activated, this, [this] { EnableForKind(); });

    device_ = units.Place(new QComboBox(this), 62, 30, 122, 14);
    device_->setEditable(true); // a device the modules do not list can still be named by its arguments
    // The arguments are stored as item data. LoadFrom finds a device with findData and DeviceArgs
    // reads it back.
    for (const Device& device : devices) device_->addItem(device.label, device.args);
    device_->setToolTip(QStringLiteral("A device the installed SoapySDR modules find, or SoapySDR's arguments "
                                       "(\"driver=rtlsdr,serial=...\")"));
    label("Device", 30, device_);
    deviceNote_ = units.Place(new QLabel(this), 62, 45, 122, 8);
    // The count reflects the devices listed when the box was built.
    deviceNote_->setText(devices.isEmpty() ? QStringLiteral("None found")
                                           : QStringLiteral("%1 found").arg(devices.size()));
    deviceNote_->setToolTip(QStringLiteral("The devices of the installed SoapySDR modules (soapysdr-module-rtlsdr, "
                                           "-airspy, -hackrf and so on), asked when the dialog opened"));

    server_ = units.Place(new QLineEdit(this), 62, 56, 122, 13);
    server_->setToolTip(QStringLiteral("The rtl_tcp server as host:port (port 1234 when left out)"));
    label("rtl_tcp server", 56, server_);

    fileButton_ = units.Place(new QPushButton(QStringLiteral("Select IQ File....."), this), 8, 74, 70, 14);
    connect(fileButton_, &QPushButton::clicked, this, &CSdrInputBox::ChooseFile);
    fileName_ = units.Place(new QLabel(QStringLiteral("No File Selected"), this), 82, 77, 102, 8);

    format_ = units.Place(new QComboBox(this), 62, 92, 40, 14);
    for (const char* name : kFormatNames) format_->addItem(QString::fromLatin1(name));
    format_->setToolTip(QStringLiteral("SigMF: the meta file says; raw files: how their samples are laid out"));
    label("Format", 92, format_);
    // A format change matters because RateUsed depends on it: SigMF recordings take their rate
    // from the meta file.
    connect(format_, &QComboBox::activated, this, [this] { EnableForKind(); });
    auto* rateLabel = units.Place(new QLabel(QStringLiteral("Samples/s"), this), 106, 94, 36, 8);
    rate_ = units.Place(new QLineEdit(this), 142, 92, 42, 13);
    rate_->setToolTip(QStringLiteral("A raw recording's sample rate, or the rate to set a live SDR to"));
    rateLabel->setBuddy(rate_);

    centre_ = units.Place(new QLineEdit(this), 62, 110, 60, 13);
    centre_->setToolTip(QStringLiteral("The frequency the SDR is tuned to, in Hz (145.8e6 is taken); "
                                       "0 for a SigMF recording: its meta file's"));
    label("Centre (Hz)", 110, centre_);
    offset_ = units.Place(new QLineEdit(this), 62, 126, 60, 13);
    offset_->setToolTip(QStringLiteral("Where the carrier is expected from the centre; tuning 10 to 50 kHz beside "
                                       "it keeps it clear of the SDR's DC spike"));
    label("Carrier at (Hz)", 126, offset_);
    units.Place(new QLabel(QStringLiteral("from the centre"), this), 126, 128, 60, 8);
    search_ = units.Place(new QLineEdit(this), 62, 142, 60, 13);
    search_->setToolTip(QStringLiteral("How far either side of there the carrier is searched for "
                                       "(0: within the audio only)"));
    label("Search (\u00B1Hz)", 142, search_);

    autoGain_ = units.Place(new QCheckBox(QStringLiteral("Automatic gain"), this), 8, 160, 70, 10);
    // toggled also fires when LoadFrom sets the box, so the gain field follows it there too.
    connect(autoGain_, &QCheckBox::toggled, this, [this] { EnableForKind(); });
    auto* gainLabel = units.Place(new QLabel(QStringLiteral("Gain (dB)"), this), 100, 161, 34, 8);
    gain_ = units.Place(new QLineEdit(this), 136, 158, 30, 13);
    gainLabel->setBuddy(gain_);

    correction_ = units.Place(new QComboBox(this), 62, 176, 122, 14);
    correction_->addItems({QStringLiteral("Tunes the SDR in software"), QStringLiteral("Steps the radio (Rig Setup)")});
    correction_->setToolTip(QStringLiteral("Where the rate control's correction for drift and Doppler goes"));
    label("Correction", 176, correction_);
}

void CSdrInputBox::LoadFrom(const TelvarSettings& settings)
{
    // The whole settings object is copied. It serves both as the source for StoreTo and as the
    // base that TakeValues edits.
    taken_ = settings;
    const TelvarSettings& t = taken_;
    chosenFile_ = t.SdrFile;
    kind_->setCurrentIndex(t.SdrSource);
    // The stored arguments are matched against item data; a device that is no longer listed
    // appears as edited text.
    const int listed = device_->findData(t.SdrDevice);
    if (listed >= 0) device_->setCurrentIndex(listed);
    else device_->setEditText(t.SdrDevice);
    server_->setText(t.SdrServer);
    ShowFitted(fileName_,
               chosenFile_.isEmpty() ? QStringLiteral("No File Selected") : QFileInfo(chosenFile_).fileName());
    format_->setCurrentIndex(t.SdrFormat);
    rate_->setText(Number(t.SdrRateHz));
    centre_->setText(Number(t.SdrCentreHz));
    offset_->setText(Number(t.SdrOffsetHz));
    search_->setText(Number(t.SdrSearchHz));
    autoGain_->setChecked(t.SdrAutoGain);
    // Four significant digits keep gains such as 33.8 short without a run of zeros.
    gain_->setText(QLocale::c().toString(t.SdrGainDb, 'g', 4));
    correction_->setCurrentIndex(t.SdrCorrectsRig ? 1 : 0);
    // This runs last because the setCurrentIndex calls above do not emit activated.
    EnableForKind();
}

// Values come from taken_, not from the controls, so edits reach the settings only after
// TakeValues has accepted them.
void CSdrInputBox::StoreTo(TelvarSettings& settings) const
{
    const TelvarSettings& t = taken_;
    settings.SdrSource = t.SdrSource;
    settings.SdrDevice = t.SdrDevice;
    settings.SdrServer = t.SdrServer;
    settings.SdrFile = t.SdrFile;
    settings.SdrFormat = t.SdrFormat;
    settings.SdrRateHz = t.SdrRateHz;
    settings.SdrCentreHz = t.SdrCentreHz;
    settings.SdrOffsetHz = t.SdrOffsetHz;
    settings.SdrSearchHz = t.SdrSearchHz;
    settings.SdrAutoGain = t.SdrAutoGain;
    settings.SdrGainDb = t.SdrGainDb;
    settings.SdrCorrectsRig = t.SdrCorrectsRig;
}

void CSdrInputBox::SetActive(bool active)
{
    active_ = active;
    EnableForKind();
}

bool CSdrInputBox::RateUsed() const
{
    // The rate is read for live sources and raw recordings; for example, a file with cu8 gives
    // true, and only a SigMF file gives false.
    return kind_->currentIndex() != TelvarSettings::kSdrFile || format_->currentIndex() != MV_IQ_SIGMF;
}

void CSdrInputBox::EnableForKind()
{
    const int kind = kind_->currentIndex();
    const bool file = kind == TelvarSettings::kSdrFile;
    // "Live" covers both a SoapySDR device and an rtl_tcp server.
    const bool live = !file;
    kind_->setEnabled(active_);
    device_->setEnabled(active_ && kind == TelvarSettings::kSdrDevice);
    deviceNote_->setEnabled(active_ && kind == TelvarSettings::kSdrDevice);
    server_->setEnabled(active_ && kind == TelvarSettings::kSdrServer);
    fileButton_->setEnabled(active_ && file);
    fileName_->setEnabled(active_ && file);
    format_->setEnabled(active_ && file);
    rate_->setEnabled(active_ && RateUsed());
    // Centre, offset, search and correction apply to every kind and depend only on the box being
    // active.
    for (QLineEdit* edit : {centre_, offset_, search_}) edit->setEnabled(active_);
    autoGain_->setEnabled(active_ && live);
    // The gain field is usable only for a live source with automatic gain off.
    gain_->setEnabled(active_ && live && !autoGain_->isChecked());
    correction_->setEnabled(active_);
}

void CSdrInputBox::ChooseFile()
{
    // The file dialog opens at the file chosen last.
    const CommonDialogs::FileRequest request{CommonDialogs::FileRequest::Kind::OpenExisting,
                                             QStringLiteral("Select IQ Recording"), QLatin1String(kIqFileFilter),
                                             QString(), chosenFile_};
    const auto chosen = commonDialogs_.ChooseFile(this, request);
    // Cancelling leaves the file, its label and the format unchanged.
    if (!chosen) return;
    // Only chosenFile_ changes here; taken_.SdrFile changes when TakeValues passes.
    chosenFile_ = *chosen;
    ShowFitted(fileName_, QFileInfo(chosenFile_).fileName());
    const int format = FormatOfName(chosenFile_);
    // A name that says nothing about its format keeps the format the user set.
    if (format >= 0) format_->setCurrentIndex(format);
    EnableForKind();
}

// The arguments of the listed device shown, or what was typed in its place.
QString CSdrInputBox::DeviceArgs() const
{
    // Typing the label of a listed device gives that device's arguments. Any other text is used as
    // arguments itself, and empty text gives an empty string, which TakeSource refuses.
    const QString text = device_->currentText().trimmed();
    const int listed = device_->findText(text);
    if (listed >= 0) return device_->itemData(listed).toString();
    return text;
}

void CSdrInputBox::Refuse(QWidget* control, const QString& message)
{
    // The message is shown over the top-level window rather than the group box.
    commonDialogs_.ShowMessage(window(), message);
    control->setFocus();
    // For a line edit, the whole text is selected so the next keystroke replaces it.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

bool CSdrInputBox::TakeValues()
{
    // Working on a copy means a failure part-way through leaves taken_ as it was.
    TelvarSettings values = taken_;
    // The source is checked before the tuning, so when several fields are wrong the first failure
    // gets the focus.
    if (!TakeSource(values) || !TakeTuning(values)) return false;
    // The combo and check box values cannot be invalid, so they are taken only once all checks
    // have passed.
    values.SdrSource = kind_->currentIndex();
    values.SdrFormat = format_->currentIndex();
    values.SdrAutoGain = autoGain_->isChecked();
    values.SdrCorrectsRig = correction_->currentIndex() == 1;
    taken_ = values;
    return true;
}

bool CSdrInputBox::TakeSource(TelvarSettings& values)
{
    // The default branch handles an IQ recording.
    switch (kind_->currentIndex()) {
    case TelvarSettings::kSdrDevice: {
        const QString args = DeviceArgs();
        if (args.isEmpty()) {
            Refuse(device_, QStringLiteral("Please choose an SDR device. When none is listed, install the SoapySDR "
                                           "module of your SDR (such as soapysdr-module-rtlsdr) and open this dialog "
                                           "again, or receive from an rtl_tcp server."));
            return false;
        }
        values.SdrDevice = args;
        return true;
    }
    case TelvarSettings::kSdrServer: {
        const QString server = server_->text().trimmed();
        if (!IsServerAddress(server)) {
            Refuse(server_, QStringLiteral("Please enter the rtl_tcp server as host:port, such as 127.0.0.1:1234."));
            return false;
        }
        values.SdrServer = server;
        return true;
    }
    default:
        // A path of only spaces is refused, but an accepted path is stored as chosen, without
        // trimming.
        if (chosenFile_.trimmed().isEmpty()) {
            Refuse(fileButton_, QStringLiteral("Please select the IQ recording to receive."));
            return false;
        }
        values.SdrFile = chosenFile_;
        return true;
    }
}

bool CSdrInputBox::TakeTuning(TelvarSettings& values)
{
    const bool file = kind_->currentIndex() == TelvarSettings::kSdrFile;
    // It starts from the rate taken last, so a SigMF file keeps its earlier rate when the field is
    // not read.
    double rate = values.SdrRateHz;
    if (RateUsed()) {
        // The rate must lie between MV_SAMPLE_RATE and kMaxSdrRateHz; on a failed check this
        // method returns at once.
        const auto taken =
            TakeNumber(rate_, MV_SAMPLE_RATE, TelvarSettings::kMaxSdrRateHz,
                       QStringLiteral("Please enter a sample rate from 8000 to 100000000."), commonDialogs_);
        if (!taken) return false;
        rate = *taken;
    }
    // a live SDR must be told where to tune; a recording may say so itself
    const auto centre = TakeNumber(centre_, file ? 0.0 : 1.0, TelvarSettings::kMaxSdrFrequencyHz,
                                   file ? QStringLiteral("Please enter the recording's centre frequency in Hz, or 0 "
                                                         "for the one its SigMF meta file names.")
                                        : QStringLiteral("Please enter the frequency to tune the SDR to in Hz, such "
                                                         "as 145800000 or 145.8e6."),
                                   commonDialogs_);
    if (!centre) return false;
    // the carrier must lie within the band the SDR gives; a SigMF rate is known only at the start
    const double halfBand = RateUsed() ? rate / 2 : TelvarSettings::kMaxSdrRateHz / 2;
    const auto offset =
        TakeNumber(offset_, -halfBand, halfBand,
                   QStringLiteral("Please enter where the carrier is expected from the centre in Hz, within half the "
                                  "sample rate (%1 Hz) either side.")
                       .arg(Number(halfBand)),
                   commonDialogs_);
    if (!offset) return false;
    const auto search =
        TakeNumber(search_, 0.0, halfBand,
                   QStringLiteral("Please enter how far either side the carrier is searched for in Hz, from 0 to %1.")
                       .arg(Number(halfBand)),
                   commonDialogs_);
    if (!search) return false;
    // For a file, or with automatic gain, the gain field is not read and the earlier SdrGainDb is
    // kept.
    if (!file && !autoGain_->isChecked()) {
        const auto gain = TakeNumber(gain_, 0.0, TelvarSettings::kMaxSdrGainDb,
                                     QStringLiteral("Please enter a gain from 0 to 100 dB."), commonDialogs_);
        if (!gain) return false;
        values.SdrGainDb = *gain;
    }
    // These are assigned only once every number has passed, so a failure never leaves values half
    // updated.
    values.SdrRateHz = rate;
    values.SdrCentreHz = *centre;
    values.SdrOffsetHz = *offset;
    values.SdrSearchHz = *search;
    return true;
}
