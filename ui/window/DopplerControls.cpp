/*
 * Ties the form's Doppler-rate buttons and rate label to the library's rig and rate calls. The
 * rate last set or read is kept in rateHzPerS_ and shown on the label. ApplyRigOptions chooses
 * which controls show and hands the rig settings to the library, through Hamlib or through the
 * plain rig-control call, then resets the manual rate. SetManualRate and ReadAutomaticRate each
 * act only in their own rig mode, store what the library returned and redraw the label.
 */
#include "DopplerControls.h"
#include "LibraryCalls.h"

#include "TelvarSettings.h"

#include "moravel.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

CDopplerControls::CDopplerControls(const TelvarSettings& settings, const Widgets& widgets, QObject* parent)
    : QObject(parent),
      settings_(settings),
      widgets_(widgets)
{
    // The buttons step from the rate the library last accepted, not from the rate last asked for.
    connect(widgets_.down, &QPushButton::clicked, this, [this] { SetManualRate(rateHzPerS_ - 1); });
    connect(widgets_.up, &QPushButton::clicked, this, [this] { SetManualRate(rateHzPerS_ + 1); });
    widgets_.display->installEventFilter(this);
}

void CDopplerControls::ApplyRigOptions()
{
    const TelvarSettings& s = settings_;
    // Controls show only with the rig port bit set and a live input; a rate mode that is neither
    // manual nor automatic leaves their visibility as it was.
    if ((s.RigMode & TelvarSettings::kRigPortBit) && s.IsLiveInput()) {
        const int rateMode = s.RigMode & TelvarSettings::kRateModeMask;
        if (rateMode == TelvarSettings::kManualRate || rateMode == TelvarSettings::kAutomaticRate) {
            const bool manual = rateMode == TelvarSettings::kManualRate;
            widgets_.display->show();
            widgets_.caption->show();
            widgets_.up->setVisible(manual);
            widgets_.down->setVisible(manual);
        }
    } else {
        widgets_.display->hide();
        widgets_.caption->hide();
        widgets_.up->hide();
        widgets_.down->hide();
    }
    // Hamlib is used only when the rig port bit is set as well; otherwise the serial settings go
    // through setRigCtrlOptions.
    if (s.UseHamlib && (s.RigMode & TelvarSettings::kRigPortBit)) {
        Library().setHamlibRig(s.HamlibModel, s.HamlibPort.toUtf8().constData(), s.HamlibSerialSpeed, s.RigMode,
                               s.CenterFrequency, s.UpperSideband, s.StepSize);
    } else {
        Library().setRigCtrlOptions(s.ComPort, s.RigMode, s.CenterFrequency, s.UpperSideband, s.SerialParams,
                                    s.StepSize);
    }
    // This reaches the library only in manual rate mode, since SetManualRate returns early in any
    // other.
    SetManualRate(0);
}

void CDopplerControls::ApplyCommandStrings()
{
    // bytes for the radio: a character above 127 must stay one byte
    Library().setCmdStrings(settings_.UPString.toLatin1().constData(), settings_.DNString.toLatin1().constData());
}

void CDopplerControls::SetManualRate(int rateHzPerS)
{
    // RigMode is compared whole here, port bit included, not through kRateModeMask.
    if (settings_.RigMode != TelvarSettings::kManualRateMode) return;
    // The library may not take the rate as asked; the rate it returns is kept and shown, so the
    // next step starts from it.
    rateHzPerS_ = Library().setManualRate(rateHzPerS);
    ShowRate();
}

void CDopplerControls::StepManualRate(int deltaHzPerS) { SetManualRate(rateHzPerS_ + deltaHzPerS); }

void CDopplerControls::ReadAutomaticRate()
{
    if (settings_.RigMode != TelvarSettings::kAutomaticRateMode) return;
    rateHzPerS_ = Library().getDopCorrectionRate();
    ShowRate();
}

void CDopplerControls::OnReceiveStopped()
{
    if (settings_.RigMode != TelvarSettings::kAutomaticRateMode) return;
    rateHzPerS_ = 0;
    ShowRate();
}

// A sign is always shown: 3 gives "+3 Hz/S", -2 gives "-2 Hz/S" and 0 gives "+0 Hz/S".
void CDopplerControls::ShowRate() { widgets_.display->setText(QString::asprintf("%+d Hz/S", rateHzPerS_)); }

bool CDopplerControls::eventFilter(QObject* watched, QEvent* event)
{
    // The reset happens on the press itself; the base result is returned, so the label still
    // receives the event.
    if (watched == widgets_.display && event->type() == QEvent::MouseButtonPress) SetManualRate(0);
    return QObject::eventFilter(watched, event); // the click goes on as usual
}
