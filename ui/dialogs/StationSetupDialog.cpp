/*
 * Edits the station position, telemetry sharing and orbit settings on a private copy of the
 * settings, values_. The constructor builds the widgets and then fills them from the settings. OK
 * runs accept, which collects the fields into a candidate copy and checks the position, the
 * sharing settings (only when sharing is on) and the orbit. Only when every check passes does the
 * candidate become values_ and the dialog close. RunStationSetupDialog then copies those values
 * back into the caller's settings through StoreTo.
 */
#include "StationSetupDialog.h"

#include "BlockSharing.h"
#include "SharingSettings.h"
#include "StationOrbit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The altitude box's range in metres; values outside it cannot be entered.
constexpr double kMinAltitudeM = -500.0;
constexpr double kMaxAltitudeM = 9000.0;
// The largest NORAD ID Collect accepts.
constexpr int kMaxNoradId = 999999999;
// Text that, still present in an edited URL, means the user kept part of the masked form.
const char* const kMaskMark = "***";

} // namespace

CStationSetupDialog::CStationSetupDialog(const TelvarSettings& settings, CommonDialogs& commonDialogs, QWidget* parent)
    : QDialog(parent),
      commonDialogs_(commonDialogs),
      values_(settings)
{
    // BuildControls must come first, because LoadFrom writes into widgets that are null until they
    // are built.
    BuildControls(settings.Callsign);
    LoadFrom(settings);
}

void CStationSetupDialog::BuildControls(const QString& callsign)
{
    setWindowTitle(QStringLiteral("Station, Sharing and Orbit Setup"));
    auto* layout = new QVBoxLayout(this);
    // Narrow fields are 16 average characters wide, so they scale with the dialog's font.
    const int editWidth = fontMetrics().averageCharWidth() * 16;

    auto* station = new QGroupBox(QStringLiteral("Station"), this);
    auto* stationForm = new QFormLayout(station);
    latitude_ = new QLineEdit(station);
    latitude_->setPlaceholderText(QStringLiteral("49.73145 or 33.9S"));
    latitude_->setMaximumWidth(editWidth);
    longitude_ = new QLineEdit(station);
    longitude_->setPlaceholderText(QStringLiteral("-8.95564 or 8.95564W"));
    longitude_->setMaximumWidth(editWidth);
    altitude_ = new QDoubleSpinBox(station);
    altitude_->setRange(kMinAltitudeM, kMaxAltitudeM);
    altitude_->setDecimals(0);
    altitude_->setSuffix(QStringLiteral(" m"));
    altitude_->setMaximumWidth(editWidth);
    stationForm->addRow(QStringLiteral("&Latitude"), latitude_);
    stationForm->addRow(QStringLiteral("L&ongitude"), longitude_);
    stationForm->addRow(QStringLiteral("&Altitude"), altitude_);
    // The call sign is only shown here, as it was at construction; Collect never writes it.
    stationForm->addRow(QStringLiteral("Call sign"),
                        new QLabel(QStringLiteral("%1 (in Output Settings)").arg(callsign), station));
    layout->addWidget(station);

    auto* sharing = new QGroupBox(QStringLiteral("Share Telemetry"), this);
    auto* sharingForm = new QFormLayout(sharing);
    share_ = new QCheckBox(QStringLiteral("&Share every good block with a telemetry warehouse (SIDS)"), sharing);
    // Each toggle enables or disables the URL and NORAD fields to match.
    connect(share_, &QCheckBox::toggled, this, &CStationSetupDialog::FollowShare);
    url_ = new QLineEdit(sharing);
    url_->setPlaceholderText(QStringLiteral("https://warehouse.example.org/api/telemetry/"));
    url_->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    // The field shows a masked form of the address, and storedUrl_ keeps the real one.
    url_->setToolTip(QStringLiteral("A password or token in the address is stored, and shown as ***"));
    norad_ = new QLineEdit(sharing);
    norad_->setMaximumWidth(editWidth);
    norad_->setPlaceholderText(QStringLiteral("catalogue number"));
    sharingForm->addRow(share_);
    sharingForm->addRow(QStringLiteral("Warehouse &URL"), url_);
    sharingForm->addRow(QStringLiteral("&NORAD ID"), norad_);
    layout->addWidget(sharing);

    auto* orbit = new QGroupBox(QStringLiteral("Orbit"), this);
    auto* orbitForm = new QFormLayout(orbit);
    tleButton_ = new QPushButton(QStringLiteral("Select &TLE File..."), orbit);
    connect(tleButton_, &QPushButton::clicked, this, &CStationSetupDialog::ChooseTleFile);
    tleLabel_ = new QLabel(orbit);
    // The label shows only the file name; the full path goes in its tooltip.
    orbitForm->addRow(tleButton_, tleLabel_);
    satellite_ = new QLineEdit(orbit);
    satellite_->setPlaceholderText(QStringLiteral("name or number; empty: the file's first"));
    orbitForm->addRow(QStringLiteral("Sa&tellite"), satellite_);
    downlink_ = new QLineEdit(orbit);
    downlink_->setMaximumWidth(editWidth);
    downlink_->setPlaceholderText(QStringLiteral("Hz; empty: none"));
    orbitForm->addRow(QStringLiteral("&Downlink (Hz)"), downlink_);
    minElevation_ = new QDoubleSpinBox(orbit);
    minElevation_->setRange(0.0, 89.0);
    minElevation_->setDecimals(1);
    minElevation_->setSuffix(QStringLiteral("\u00B0"));
    minElevation_->setMaximumWidth(editWidth);
    orbitForm->addRow(QStringLiteral("&Minimum elevation"), minElevation_);
    layout->addWidget(orbit);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accepted goes to the overridden accept, which can refuse and keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CStationSetupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CStationSetupDialog::reject);
    layout->addWidget(buttons);
}

void CStationSetupDialog::LoadFrom(const TelvarSettings& settings)
{
    latitude_->setText(settings.StationLatitude);
    longitude_->setText(settings.StationLongitude);
    altitude_->setValue(settings.StationAltitudeM);
    share_->setChecked(settings.ShareTelemetry);
    storedUrl_ = settings.SidsUrl;
    // An empty stored URL shows an empty field, so Collect never treats it as untouched.
    url_->setText(settings.SidsUrl.isEmpty() ? QString() : MaskedUrl(settings.SidsUrl));
    url_->setCursorPosition(0); // the host first
    // A NORAD ID of 0 shows as empty, and Collect reads empty back as 0.
    norad_->setText(settings.NoradId > 0 ? QString::number(settings.NoradId) : QString());
    tleFile_ = settings.TleFile;
    tleLabel_->setText(tleFile_.isEmpty() ? QStringLiteral("none") : QFileInfo(tleFile_).fileName());
    tleLabel_->setToolTip(tleFile_);
    satellite_->setText(settings.OrbitSatellite);
    // The frequency is shown without decimals, so a fractional value is stored rounded after OK; 0
    // shows as empty.
    downlink_->setText(settings.DownlinkHz > 0 ? QString::number(settings.DownlinkHz, 'f', 0) : QString());
    minElevation_->setValue(settings.MinElevationDeg);
    // setChecked emits toggled only on a change, so when the stored value leaves the box unchecked
    // no signal fires; this call syncs the fields in every case.
    FollowShare();
}

void CStationSetupDialog::FollowShare()
{
    // Disabled fields are still read and checked by Collect.
    url_->setEnabled(share_->isChecked());
    norad_->setEnabled(share_->isChecked());
}

void CStationSetupDialog::ChooseTleFile()
{
    const CommonDialogs::FileRequest request{
        CommonDialogs::FileRequest::Kind::OpenExisting, QStringLiteral("Select TLE File"),
        QStringLiteral("Two-line elements (*.tle *.txt);;All files (*)"), QString(), tleFile_};
    // A cancelled choice returns no value and leaves the file and label as they were.
    if (const auto chosen = commonDialogs_.ChooseFile(this, request)) {
        tleFile_ = *chosen;
        tleLabel_->setText(QFileInfo(tleFile_).fileName());
        tleLabel_->setToolTip(tleFile_);
    }
}

// Fields are written into settings one by one, so a failure part-way leaves settings partly
// changed; accept passes it a throwaway candidate for that reason.
bool CStationSetupDialog::Collect(TelvarSettings& settings)
{
    settings.StationLatitude = latitude_->text().trimmed();
    settings.StationLongitude = longitude_->text().trimmed();
    settings.StationAltitudeM = altitude_->value();
    settings.ShareTelemetry = share_->isChecked();

    // the stored URL is shown masked: untouched, it stays; edited, the user types it whole
    const QString url = url_->text().trimmed();
    // Untouched masked text keeps the stored address. Text that still holds the mark is refused,
    // since the mask would otherwise be saved as written. Any other text, even empty, replaces the
    // address.
    if (!storedUrl_.isEmpty() && url == MaskedUrl(storedUrl_)) {
        settings.SidsUrl = storedUrl_;
    } else if (url.contains(QLatin1String(kMaskMark))) {
        commonDialogs_.ShowMessage(this, QStringLiteral("The address's password and token are shown as ***: type the "
                                                        "whole address again to change it."));
        url_->setFocus();
        return false;
    } else {
        settings.SidsUrl = url;
    }

    bool ok = true;
    const QString norad = norad_->text().trimmed();
    // Empty means 0 and skips parsing, so ok stays true; text that is not a number, or too large
    // for an int, sets ok false.
    const int noradId = norad.isEmpty() ? 0 : norad.toInt(&ok);
    if (!ok || noradId < 0 || noradId > kMaxNoradId) {
        commonDialogs_.ShowMessage(
            this, QStringLiteral("The NORAD ID is the satellite's catalogue number, 1 to %1.").arg(kMaxNoradId));
        norad_->setFocus();
        return false;
    }
    settings.NoradId = noradId;

    settings.TleFile = tleFile_;
    settings.OrbitSatellite = satellite_->text().trimmed();
    const QString downlink = downlink_->text().trimmed();
    const double downlinkHz = downlink.isEmpty() ? 0.0 : downlink.toDouble(&ok);
    if (!ok || !std::isfinite(downlinkHz) || downlinkHz < 0.0) {
        commonDialogs_.ShowMessage(this, QStringLiteral("The downlink is a frequency in Hz, such as 435525000."));
        downlink_->setFocus();
        return false;
    }
    settings.DownlinkHz = downlinkHz;
    settings.MinElevationDeg = minElevation_->value();
    return true;
}

void CStationSetupDialog::accept()
{
    // The candidate starts from values_, so fields Collect does not touch are kept. values_ itself
    // changes only once every check below has passed.
    TelvarSettings candidate = values_;
    if (!Collect(candidate)) return;
    // a position given is checked even when nothing uses it yet
    SharingSettings sharing;
    // Each non-empty coordinate is passed to SharingSettings::Take, and a non-empty return is the
    // problem to show; the same sharing object is handed to SettingsFrom below.
    for (const auto& [key, text] : {std::pair{QStringLiteral("latitude"), candidate.StationLatitude},
                                    std::pair{QStringLiteral("longitude"), candidate.StationLongitude}}) {
        const QString problem = text.isEmpty() ? QString() : sharing.Take(key, text);
        if (!problem.isEmpty()) {
            commonDialogs_.ShowMessage(this, problem);
            (key == QLatin1String("latitude") ? latitude_ : longitude_)->setFocus();
            return;
        }
    }
    // With sharing off, the URL and NORAD ID are kept without this check.
    if (candidate.ShareTelemetry) {
        const QString problem = CBlockSharing::SettingsFrom(candidate, &sharing);
        if (!problem.isEmpty()) {
            commonDialogs_.ShowMessage(this, QStringLiteral("Telemetry cannot be shared: %1.").arg(problem));
            return;
        }
    }
    CStationOrbit orbit;
    // The orbit check runs on every OK, and any non-empty result keeps the dialog open.
    const QString orbitProblem = orbit.Apply(candidate);
    if (!orbitProblem.isEmpty()) {
        commonDialogs_.ShowMessage(this, orbitProblem);
        return;
    }
    values_ = candidate;
    QDialog::accept();
}

// Copies only these ten fields, so the caller's other settings are left as they are.
void CStationSetupDialog::StoreTo(TelvarSettings& settings) const
{
    settings.StationLatitude = values_.StationLatitude;
    settings.StationLongitude = values_.StationLongitude;
    settings.StationAltitudeM = values_.StationAltitudeM;
    settings.ShareTelemetry = values_.ShareTelemetry;
    settings.SidsUrl = values_.SidsUrl;
    settings.NoradId = values_.NoradId;
    settings.TleFile = values_.TleFile;
    settings.OrbitSatellite = values_.OrbitSatellite;
    settings.DownlinkHz = values_.DownlinkHz;
    settings.MinElevationDeg = values_.MinElevationDeg;
}

bool RunStationSetupDialog(QWidget* parent, TelvarSettings& settings, const DialogRun& run)
{
    // The dialog works on its own copy, and settings changes only when the dialog returns
    // Accepted.
    CStationSetupDialog dialog(settings, run.Dialogs(), parent);
    if (run.Exec(dialog) != QDialog::Accepted) return false;
    dialog.StoreTo(settings);
    return true;
}
