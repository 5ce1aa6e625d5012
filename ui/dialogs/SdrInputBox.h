#pragma once

#include "TelvarSettings.h"

#include <QGroupBox>
#include <QString>
#include <QVector>

class CommonDialogs;
class DialogUnits;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The input dialog's SDR part: where the IQ samples come from (a SoapySDR device from
// the library's list, an rtl_tcp server or an IQ recording), the frequency the SDR is
// tuned to, where the carrier is expected from it and how far it is searched for, the
// gain, and whether the correction turns the SDR's tuning or the radio. Only the
// controls the chosen kind uses are enabled.
class CSdrInputBox : public QGroupBox {
public:
    struct Device {
        QString label; // for the user
        QString args;  // what opens it
    };
    // The SoapySDR devices the library finds now.
    static QVector<Device> LibraryDevices();

    CSdrInputBox(const DialogUnits& units, const QVector<Device>& devices, CommonDialogs& commonDialogs,
                 QWidget* parent);

    void LoadFrom(const TelvarSettings& settings);
    // The Sdr values, as last taken.
    void StoreTo(TelvarSettings& settings) const;
    // The box's controls usable (the SDR is the chosen input) or not.
    void SetActive(bool active);
    // Takes the values when they are ones the library can start with; otherwise says
    // which is wrong, puts the focus on it and returns false.
    bool TakeValues();

    QComboBox* KindList() const { return kind_; }
    QComboBox* DeviceList() const { return device_; }
    QLineEdit* ServerEdit() const { return server_; }
    QPushButton* FileButton() const { return fileButton_; }
    QLabel* FileLabel() const { return fileName_; }
    QComboBox* FormatList() const { return format_; }
    QLineEdit* RateEdit() const { return rate_; }
    QLineEdit* CentreEdit() const { return centre_; }
    QLineEdit* OffsetEdit() const { return offset_; }
    QLineEdit* SearchEdit() const { return search_; }
    QCheckBox* AutoGainBox() const { return autoGain_; }
    QLineEdit* GainEdit() const { return gain_; }
    QComboBox* CorrectionList() const { return correction_; }

private:
    void BuildControls(const DialogUnits& units, const QVector<Device>& devices);
    void EnableForKind();
    void ChooseFile();
    QString DeviceArgs() const;
    bool RateUsed() const;
    bool TakeSource(TelvarSettings& values);
    bool TakeTuning(TelvarSettings& values);
    void Refuse(QWidget* control, const QString& message);

    CommonDialogs& commonDialogs_;
    bool active_ = false;
    TelvarSettings taken_; // its Sdr values, as last taken
    QString chosenFile_;   // by the file dialog, taken with the rest

    QComboBox* kind_ = nullptr;
    QComboBox* device_ = nullptr;
    QLabel* deviceNote_ = nullptr;
    QLineEdit* server_ = nullptr;
    QPushButton* fileButton_ = nullptr;
    QLabel* fileName_ = nullptr;
    QComboBox* format_ = nullptr;
    QLineEdit* rate_ = nullptr;
    QLineEdit* centre_ = nullptr;
    QLineEdit* offset_ = nullptr;
    QLineEdit* search_ = nullptr;
    QCheckBox* autoGain_ = nullptr;
    QLineEdit* gain_ = nullptr;
    QComboBox* correction_ = nullptr;
};
