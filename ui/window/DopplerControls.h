#pragma once

#include <QObject>

class QLabel;
class QPushButton;
struct TelvarSettings;

// The form's Doppler-rate controls and the rig settings the library gets with them.
// With a rig (a serial port, or a radio through Hamlib) and a live input (the sound
// card or UDP audio), manual rate control shows the rate with its "<-" and "->"
// buttons, automatic control the rate alone; otherwise all are hidden.
// A click on the rate display sets the manual rate to 0.
class CDopplerControls : public QObject {
    Q_OBJECT

public:
    struct Widgets {
        QPushButton* down;
        QLabel* display;
        QPushButton* up;
        QLabel* caption;
    };

    // The settings must outlive the controls; the widgets belong to the form.
    CDopplerControls(const TelvarSettings& settings, const Widgets& widgets, QObject* parent = nullptr);

    // Shows the controls that apply, hands the rig settings to the library and sets
    // the manual rate to 0.
    void ApplyRigOptions();
    // Hands the UP and DN command strings to the library.
    void ApplyCommandStrings();
    // Only with manual rate control: the library takes the rate and says which it set.
    void SetManualRate(int rateHzPerS);
    void StepManualRate(int deltaHzPerS);
    // Only with automatic rate control: shows the library's present correction rate.
    void ReadAutomaticRate();
    // Only with automatic rate control: no correction runs while stopped, so the last
    // rate read no longer holds and 0 is shown.
    void OnReceiveStopped();

    // The manual rate the library last accepted, or the automatic rate last read.
    int RateHzPerS() const { return rateHzPerS_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowRate();

    const TelvarSettings& settings_;
    Widgets widgets_;
    int rateHzPerS_ = 0;
};
