#pragma once

#include "CommonDialogs.h"
#include "TelvarSettings.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The station and what it knows of the satellite: its position (shared by the
// reports and the orbit), sharing good blocks with a telemetry warehouse (SIDS), and
// the orbit from a TLE file. Works on its own copy of the settings; the call sign is
// the one of the Output settings.
class CStationSetupDialog : public QDialog {
public:
    CStationSetupDialog(const TelvarSettings& settings, CommonDialogs& commonDialogs, QWidget* parent = nullptr);

    // The values OK took; the loaded ones until then.
    void StoreTo(TelvarSettings& settings) const;

    // Takes the values only when sharing (when on) and the orbit (when a TLE file is
    // set) can start with them; otherwise says why and stays open.
    void accept() override;

    QLineEdit* LatitudeEdit() const { return latitude_; }
    QLineEdit* LongitudeEdit() const { return longitude_; }
    QDoubleSpinBox* AltitudeBox() const { return altitude_; }
    QCheckBox* ShareBox() const { return share_; }
    QLineEdit* UrlEdit() const { return url_; }
    QLineEdit* NoradEdit() const { return norad_; }
    QPushButton* TleButton() const { return tleButton_; }
    QLabel* TleLabel() const { return tleLabel_; }
    QLineEdit* SatelliteEdit() const { return satellite_; }
    QLineEdit* DownlinkEdit() const { return downlink_; }
    QDoubleSpinBox* MinElevationBox() const { return minElevation_; }

private:
    void BuildControls(const QString& callsign);
    void LoadFrom(const TelvarSettings& settings);
    void ChooseTleFile();
    void FollowShare();
    // The values as they stand, with the URL the user means; false (with the message
    // shown) when a number is none.
    bool Collect(TelvarSettings& settings);

    CommonDialogs& commonDialogs_;
    TelvarSettings values_; // the copy the dialog works on
    QString storedUrl_;     // shown masked; kept while the masked text is untouched
    QString tleFile_;

    QLineEdit* latitude_ = nullptr;
    QLineEdit* longitude_ = nullptr;
    QDoubleSpinBox* altitude_ = nullptr;
    QCheckBox* share_ = nullptr;
    QLineEdit* url_ = nullptr;
    QLineEdit* norad_ = nullptr;
    QPushButton* tleButton_ = nullptr;
    QLabel* tleLabel_ = nullptr;
    QLineEdit* satellite_ = nullptr;
    QLineEdit* downlink_ = nullptr;
    QDoubleSpinBox* minElevation_ = nullptr;
};

// Runs the dialog on a copy of `settings`; on OK stores its values into `settings`
// and returns true.
bool RunStationSetupDialog(QWidget* parent, TelvarSettings& settings, const DialogRun& run = {});
