/*
 * Drives the receiving form. It starts and stops the receive library for the chosen input: sound
 * card, UDP audio, SDR, a wave recording, or a data file stepped by the replay navigator. It
 * handles the library's notifications, which arrive as custom events. Display ticks update the
 * frequency, drift and file status and redraw the plots; state codes feed the document and the
 * status indicator; a finished block goes to the document, the block counter and the shown page.
 * Settings are read from the document at each start, so a change to them takes effect at the next
 * StartReceive.
 */
#include "TelvarView.h"
#include "LibraryCalls.h"

#include "DialogUnits.h"
#include "DopplerControls.h"
#include "Icons.h"
#include "PageWindow.h"
#include "ReplayNavigator.h"
#include "SignalPlot.h"
#include "TelvarDoc.h"
#include "UserNotices.h"
#include "WideSignalPlot.h"

#include "moravel.h"
#include "telvar_version.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>

namespace {

const char* const kAppTitle = "Telvar";
// UpdateTitle puts the application name before this text and the callsign after it.
const char* const kVersionInTitle = " - Ver. " TELVAR_VERSION_TEXT " - ";
constexpr int kErrorTextBytes = 80;

} // namespace

CTelvarView::CTelvarView(CTelvarDoc& document, UserNotices& notices, QWidget* parent)
    : QWidget(parent),
      doc_(document),
      notices_(notices),
      libraryWindow_(this),
      indicator_(this)
{
    setObjectName(QStringLiteral("view"));
    BuildForm();
}

// OnDestroy sets destroyed_ on its first run, so any later call does nothing.
CTelvarView::~CTelvarView() { OnDestroy(); }

void CTelvarView::OnInitialUpdate()
{
    TelvarSettings& s = doc_.Settings();

    // The plots are made on the first update only; a later call keeps them and their contents.
    if (!plot_) plot_ = std::make_unique<CSignalPlot>();
    if (!wide_) wide_ = std::make_unique<CWideSignalPlot>();
    ArrangePageArea();

    indicator_.show();
    indicator_.SetFill(0);
    indicator_.SetState(ReceiveState::kStopped);

    UpdateTitle();
    netStatus_->setText(QString());
    fileStatus_->setText(QString());

    // A stored tab index out of range is clamped to the first or last tab and written back to the
    // settings.
    const int tab = qBound(0, s.SelectedTab, kTabCount - 1);
    s.SelectedTab = tab;
    changingTab_ = true;
    tabs_->setCurrentIndex(tab);
    changingTab_ = false;
    // A text page starts with the plot suspended, so display ticks do not draw the plot behind it.
    if (tab != kSignalTab) {
        plotSuspended_ = true;
        CreatePageWindow();
        RefreshPage();
    } else {
        plotSuspended_ = false;
    }

    previousTab_ = tab;
    goodBlockCount_ = blockCount_ = 0;
    capturePaused_ = false;
    autoViewCountdown_ = 0;

    UpdateSourceButtons();
    replay_->ShowPosition();

    doppler_->ApplyCommandStrings();
    doppler_->SetManualRate(0);
    doppler_->ApplyRigOptions();

    afc_->setChecked(afcEnabled_);
}

void CTelvarView::StartAtLaunch()
{
    const TelvarSettings& s = doc_.Settings();
    // Receiving starts at launch only for live input with no recording of it set; anything else
    // goes through StopReceive, which also sets the start icon and the stopped state.
    if (s.IsLiveInput() && !s.RecordWave) StartReceive();
    else StopReceive();
}

void CTelvarView::OnDestroy()
{
    if (destroyed_) return;
    destroyed_ = true;
    // The library is stopped before the plots and the page window go; event() drops any
    // notification handled after destroyed_ is set.
    Library().stopReceive();
    plot_.reset();
    wide_.reset();
    DestroyPageWindow();
}

void CTelvarView::SetReceiveState(ReceiveState state) { doc_.SetReceiveState(state); }

void CTelvarView::ShowStartStopIcon(bool stop)
{
    showsStopIcon_ = stop;
    const QSize size = startStop_->iconSize();
    startStop_->setIcon(QIcon(stop ? Icons::Stop(size) : Icons::Start(size)));
}

void CTelvarView::ShowMessage(const QString& text) { notices_.ShowError(text); }

void CTelvarView::UpdateTitle()
{
    window()->setWindowTitle(QLatin1String(kAppTitle) + QLatin1String(kVersionInTitle) + doc_.Settings().Callsign);
}

QString CTelvarView::RecordingPath(const QString& outWavePath, bool timestamp, const QDateTime& now)
{
    // Without the timestamp the path is used as given.
    if (!timestamp) return outWavePath;
    QString path = outWavePath;
    // Each ".wav" in the path gets the current local time put before it, so "pass.wav" becomes
    // "pass_yyMMdd_HHmmss.wav" with the time filled in. The match is case-sensitive, so a path
    // ending in ".WAV" is returned unchanged.
    return path.replace(QStringLiteral(".wav"), now.toString(QStringLiteral("_yyMMdd_HHmmss")) + QStringLiteral(".wav"),
                        Qt::CaseSensitive);
}

void CTelvarView::StartReceive()
{
    TelvarSettings& s = doc_.Settings();
    // A data file is replayed block by block through the navigator, not received, so starting does
    // nothing for it.
    if (s.InputSource == TelvarSettings::kDataFile) return;

    goodBlockCount_ = blockCount_ = 0;
    lastBlockEbN0Db_ = kUnknownEbN0;
    // On a text tab the plot stays suspended while receiving.
    plotSuspended_ = s.SelectedTab != kSignalTab;

    // The detector is set before any start call, so the receive about to start uses it.
    Library().setDetector(s.Detector == TelvarSettings::kCoherentDetector ? MV_DETECTOR_COHERENT
                                                                          : MV_DETECTOR_STANDARD);
    if (wide_) wide_->Clear();
    int result;
    if (s.InputSource == TelvarSettings::kWaveFile) {
        // a recording in any format; an 8000 Hz mono wave file as ever
        result = Library().startFileReceive(LibraryWindow(), QFile::encodeName(s.WavePath).constData(),
                                            s.WaveChannel - 1, afcEnabled_ ? 1 : 0, s.StartOffset);
    } else if (s.IsSdrRecording()) {
        result = StartSdrReceive(false);
    } else {
        if (s.RecordWave) {
            const QString path = RecordingPath(s.OutWavePath, s.TimestampWaveName, QDateTime::currentDateTime());
            // When the output recording cannot be set up, recording is switched off in the
            // settings and receiving goes on without it. UpdatePauseButton, after a successful
            // start, then hides the capture button.
            if (Library().setOutWavePath(QFile::encodeName(path).constData(), s.AppendWave ? 1 : 0) <= 0)
                s.RecordWave = false;
        }
        if (s.InputSource == TelvarSettings::kSdr) {
            result = StartSdrReceive(s.RecordWave);
        } else if (s.InputSource == TelvarSettings::kNetworkAudio) {
            result = Library().startNetworkReceive(LibraryWindow(), s.NetAudioAddress.toLatin1().constData(),
                                                   s.NetAudioPort, s.NetAudioRate, s.NetAudioChannels,
                                                   s.RecordWave ? 1 : 0, afcEnabled_ ? 1 : 0);
        } else {
            result =
                Library().startSoundReceive(LibraryWindow(), s.SoundDevice, s.RecordWave ? 1 : 0, afcEnabled_ ? 1 : 0);
        }
        // Rig options are applied again at each live start; a wave recording or an SDR recording
        // skips this.
        doppler_->ApplyRigOptions();
    }

    // A non-zero result means the start failed: the state goes back to stopped and the icon stays
    // as it was.
    if (result != 0) {
        SetReceiveState(ReceiveState::kStopped);
        // A first start on a machine without a sound card: the plot would stay black
        // with nothing to say what to do.
        if (s.InputSource == TelvarSettings::kSoundCard && Library().getInputDeviceCount() <= 0) {
            guidance_ = QStringLiteral("No sound card found. Choose Input Source\u2026 to receive a recording, UDP "
                                       "audio from an SDR program, or a sound card.");
            update(pageArea_);
        }
        // The detail names the file that could not be used and why; the short table
        // text says only "Unknown Error" for a recording that cannot be created.
        char detail[1024] = {};
        Library().getErrorDetail(detail, sizeof detail);
        QString message = QString::fromLocal8Bit(detail);
        if (message.isEmpty()) message = QStringLiteral("Receiving could not start (error %1).").arg(result);
        ShowMessage(message);
        return;
    }
    // Only a successful start reaches here: looking for signal, the capture button matching the
    // recording, the stop icon, and any guidance text removed from the plot area.
    SetReceiveState(ReceiveState::kLookingForSignal);
    UpdatePauseButton();
    ShowStartStopIcon(true);
    if (!guidance_.isEmpty()) {
        guidance_.clear();
        update(pageArea_);
    }
    if (s.InputSource == TelvarSettings::kWaveFile) TellOffsetBeyondTheEnd();
}

int CTelvarView::StartSdrReceive(bool record)
{
    const TelvarSettings& s = doc_.Settings();
    // SdrSource is used as an index into this table, clamped to 0 to 2.
    static constexpr int kKinds[] = {MV_IQ_SOAPY, MV_IQ_RTL_TCP, MV_IQ_FILE};
    // The source string matches the kind: a file's name in the file system's encoding, or the
    // server or device text in UTF-8. The QByteArray lives until the call below, so iq.source
    // stays valid through it.
    const QByteArray source = s.SdrSource == TelvarSettings::kSdrFile     ? QFile::encodeName(s.SdrFile)
                              : s.SdrSource == TelvarSettings::kSdrServer ? s.SdrServer.toUtf8()
                                                                          : s.SdrDevice.toUtf8();
    // Value-initialisation zeroes every field the settings below do not set.
    MvIqSettings iq{};
    iq.size = sizeof iq;
    iq.kind = kKinds[qBound(0, s.SdrSource, 2)];
    iq.source = source.constData();
    iq.format = s.SdrFormat;
    // a SigMF recording names its own rate
    iq.sampleRate = s.IsSdrRecording() && s.SdrFormat == MV_IQ_SIGMF ? 0.0 : s.SdrRateHz;
    iq.centreHz = s.SdrCentreHz;
    iq.offsetHz = s.SdrOffsetHz;
    iq.searchHz = s.SdrSearchHz;
    iq.automaticGain = s.SdrAutoGain ? 1 : 0;
    iq.gainDb = s.SdrGainDb;
    iq.correction = s.SdrCorrectsRig ? MV_IQ_CORRECT_RIG : MV_IQ_CORRECT_SDR;
    return Library().startIqReceive(LibraryWindow(), &iq, record ? 1 : 0, afcEnabled_ ? 1 : 0);
}

// A start offset beyond the recording's end plays it from its beginning; the user
// asked for something else and is told.
void CTelvarView::TellOffsetBeyondTheEnd()
{
    const TelvarSettings& s = doc_.Settings();
    // Nothing is said without an offset, when the probe fails, or when the rate is zero.
    if (s.StartOffset <= 0) return;
    long long frames = 0;
    int rate = 0;
    if (Library().probeAudioFile(QFile::encodeName(s.WavePath).constData(), &frames, &rate, nullptr) != 0 || rate <= 0)
        return;
    // Example: a 90 s recording at 8000 Hz has 720000 frames; an offset of 100 s needs more than
    // 800000, so the notice is shown and names the file as "90 s long".
    if (frames > static_cast<long long>(s.StartOffset) * rate) return;
    notices_.ShowStatusNotice(QStringLiteral("The start offset of %1 s is beyond the end of %2 (%3 s long): it is "
                                             "received from its beginning.")
                                  .arg(s.StartOffset)
                                  .arg(QFileInfo(s.WavePath).fileName())
                                  .arg(frames / rate));
}

void CTelvarView::StopReceive()
{
    // The plot stays suspended until the next start, so a tick still queued does not draw it.
    plotSuspended_ = true;
    ShowStartStopIcon(false);
    // The library's Stop returns only once the worker is heard no more; a late
    // notification already queued is harmless (see the handlers).
    Library().stopReceive();
    SetReceiveState(ReceiveState::kStopped);
    indicator_.SetState(ReceiveState::kStopped);
    fileStatus_->setText(QString());
    doppler_->OnReceiveStopped();
    UpdatePauseButton();
}

void CTelvarView::ToggleReceive()
{
    // Any state other than stopped counts as running, including the CRC verdicts and a sound card
    // error.
    if (doc_.State() != ReceiveState::kStopped) StopReceive();
    else StartReceive();
}

void CTelvarView::ResetReceive()
{
    StopReceive();
    // Reset also empties the decoded pages and the shown page's text; on the Signal tab the plot
    // is asked to redraw.
    doc_.ClearPages();
    if (pageWindow_) pageWindow_->ClearText();
    if (doc_.Settings().SelectedTab == kSignalTab && plot_) {
        plot_->RequestRedraw();
        update(pageArea_);
    }
}

void CTelvarView::TogglePause()
{
    // The library is told at once; UpdatePauseButton sends the same flag again after each start,
    // so a paused capture stays paused across a restart.
    capturePaused_ = !capturePaused_;
    pauseResume_->setText(capturePaused_ ? QStringLiteral("Capture Paused") : QStringLiteral("Capture On"));
    Library().pauseOutWave(capturePaused_ ? 1 : 0);
}

void CTelvarView::UpdatePauseButton()
{
    const TelvarSettings& s = doc_.Settings();
    if (s.IsLiveInput() && s.RecordWave) {
        pauseResume_->setText(capturePaused_ ? QStringLiteral("Capture Paused") : QStringLiteral("Capture On"));
        pauseResume_->show();
        Library().pauseOutWave(capturePaused_ ? 1 : 0);
    } else {
        pauseResume_->hide();
        // The pause is forgotten when no capture is made, so the next recording starts capturing.
        capturePaused_ = false;
    }
}

void CTelvarView::UpdateSourceButtons()
{
    const bool replay = doc_.Settings().InputSource == TelvarSettings::kDataFile;
    startStop_->setVisible(!replay);
    replay_->ShowButtons(replay);
    UpdatePauseButton();
}

void CTelvarView::ShowNetStatus()
{
    const int status = doc_.NetStatus();
    // A repeated status is skipped, except kNetBlockSent. That one is shown every time and then
    // set back to connected in the document, so the next call shows the connection again.
    if (status == lastNetStatusShown_ && lastNetStatusShown_ != BlockServer::kNetBlockSent) return;
    lastNetStatusShown_ = status;
    const QString text = NetStatusText(status, doc_.ClientAddress());
    netStatus_->setText(text);
    netStatus_->setToolTip(text); // the address may be wider than the field
    if (status == BlockServer::kNetBlockSent) doc_.SetNetStatus(BlockServer::kNetClientConnected);
}

bool CTelvarView::event(QEvent* event)
{
    // Library notifications come as their own event type; every other event goes on to QWidget.
    if (event->type() != LibraryEvent::kType) return QWidget::event(event);
    // After OnDestroy, late notifications are taken and ignored, so nothing reaches the plots or
    // the page window.
    if (destroyed_) return true;
    const LibraryEvent* notification = static_cast<const LibraryEvent*>(event);
    switch (notification->message) {
    case MV_MSG_DISPLAY_TICK:
        OnDisplayTick(static_cast<int>(notification->wParam));
        break;
    case MV_MSG_RECEIVE_STATE:
        OnReceiveState(static_cast<int>(notification->wParam));
        break;
    case MV_MSG_BLOCK_READY:
        OnBlockReady();
        break;
    default:
        break;
    }
    return true;
}

void CTelvarView::OnDisplayTick(int percent)
{
    TelvarSettings& s = doc_.Settings();
    // After a block sets the countdown to 10, the eleventh tick returns the view to the Signal
    // tab.
    if (s.AutoView && autoViewCountdown_-- <= 0) SelectPage(kSignalTab);

    int centre = 0;
    double drift = 0.0;
    Library().getRXFrequency(&centre, &drift);
    if (plot_) plot_->SetDriftRate(drift);
    centreFrequency_->setText(QString::asprintf("%d Hz", centre));
    driftRate_->setText(QString::asprintf("%+6.3g Hz/Sec", drift));
    doc_.ReportReceiveFrequency(centre);

    QString fileStatus;
    if (s.IsRecordingInput()) {
        // A recording being received reports its progress, and any percentage above 98 is shown as
        // 100.
        fileStatus = QString::asprintf("%d%% Complete", percent > 98 ? 100 : percent);
    } else {
        // For live input the Doppler controls read the automatic rate on each tick.
        doppler_->ReadAutomaticRate();
        if (s.RecordWave) fileStatus = QString::asprintf("Disk %d%% Full", percent);
    }
    fileStatus_->setText(fileStatus);
    // These run after the text above is set, so they can replace it or add a tool tip.
    ShowNetworkAudioFigures();
    ShowSdrFigures();

    // The plots are drawn only while not suspended and not minimised; the wide plot's rectangle is
    // repainted only when its Update reports a change.
    if (plot_ && !plotSuspended_ && !window()->isMinimized()) {
        plot_->SetMarker(centre);
        plot_->Draw();
        if (wide_ && ShowsWidePlot() && wide_->Update()) update(wide_->PlotRect());
    }

    // The fill grows by one fortieth per tick while a block is read; the indicator's bar stops at
    // full however high the count gets.
    if (doc_.State() == ReceiveState::kReadingBlock) {
        ++blockProgress_;
        indicator_.SetFill(blockProgress_);
        indicator_.SetState(ReceiveState::kReadingBlock);
    }
}

// UDP audio: the datagrams in the file status's tool tip, and the audio dropped
// because it came faster than it was taken in its text, unless a recording's fill is
// shown there.
void CTelvarView::ShowNetworkAudioFigures()
{
    const TelvarSettings& s = doc_.Settings();
    int port = 0;
    long long datagrams = 0;
    long long dropped = 0;
    if (s.InputSource != TelvarSettings::kNetworkAudio ||
        !Library().getNetworkAudioStatus(&port, &datagrams, &dropped)) {
        fileStatus_->setToolTip(QString());
        return;
    }
    // Dropped audio divided by the audio rate gives seconds to one decimal: 24000 at a rate of
    // 48000 shows "0.5".
    const QString droppedS = QString::number(double(dropped) / s.NetAudioRate, 'f', 1);
    fileStatus_->setToolTip(
        QStringLiteral("UDP port %1: %2 datagrams, %3 s of audio dropped").arg(port).arg(datagrams).arg(droppedS));
    // A recording's disk fill keeps the text; otherwise dropped audio takes the empty field.
    if (!s.RecordWave && dropped > 0) fileStatus_->setText(droppedS + QStringLiteral(" s dropped"));
}

// An SDR: where it is tuned and where the detector listens, in the file status's tool
// tip, and how far the tuning has moved in its text unless a recording's progress or
// fill is shown there.
void CTelvarView::ShowSdrFigures()
{
    const TelvarSettings& s = doc_.Settings();
    double centreHz = 0.0;
    double rate = 0.0;
    double receiveHz = 0.0;
    double movedHz = 0.0;
    if (s.InputSource != TelvarSettings::kSdr ||
        Library().getIqStatus(&centreHz, &rate, &receiveHz, &movedHz, nullptr) != 1) {
        if (s.InputSource == TelvarSettings::kSdr) fileStatus_->setToolTip(QString());
        return;
    }
    fileStatus_->setToolTip(QStringLiteral("SDR at %1 MHz, %2 MS/s: listening on %3 MHz, tuning moved %4 Hz")
                                .arg(centreHz / 1e6, 0, 'f', 6)
                                .arg(rate / 1e6, 0, 'f', 3)
                                .arg(receiveHz / 1e6, 0, 'f', 6)
                                .arg(QString::asprintf("%+.0f", movedHz)));
    // Example: tuning moved by 1234.4 Hz shows "SDR +1234 Hz".
    if (!s.IsRecordingInput() && !s.RecordWave) fileStatus_->setText(QString::asprintf("SDR %+.0f Hz", movedHz));
}

void CTelvarView::OnReceiveState(int code)
{
    switch (code) {
    case MV_STATE_LOOKING_FOR_SIGNAL:
        SetReceiveState(ReceiveState::kLookingForSignal);
        indicator_.SetFill(1);
        indicator_.SetState(ReceiveState::kLookingForSignal);
        break;
    case MV_STATE_SEARCHING_FOR_SYNC:
        SetReceiveState(ReceiveState::kSearchingForSync);
        indicator_.SetFill(1);
        indicator_.SetState(ReceiveState::kSearchingForSync);
        break;
    case MV_STATE_READING_BLOCK:
        SetReceiveState(ReceiveState::kReadingBlock);
        blockProgress_ = 0;
        indicator_.SetFill(0);
        indicator_.SetState(ReceiveState::kReadingBlock);
        break;
    // A restarted capture changes only the document's state; the indicator keeps what it shows.
    case MV_STATE_CAPTURE_RESTARTED:
        SetReceiveState(ReceiveState::kCpuTooSlow);
        break;
    case MV_STATE_NO_AUDIO:
        SetReceiveState(ReceiveState::kNoAudio);
        indicator_.SetFill(0);
        indicator_.SetState(ReceiveState::kNoAudio); // not "Looking for Signal" beside it
        ShowNetworkAudioFigures();
        break;
    case MV_STATE_STOPPED:
        StopReceive();
        indicator_.SetFill(0);
        SetReceiveState(ReceiveState::kStopped);
        indicator_.SetState(ReceiveState::kStopped);
        break;
    // Any code not listed is taken as a sound card error and reported in a message.
    default:
        SetReceiveState(ReceiveState::kSoundCardError);
        ShowMessage(QStringLiteral("Soundcard Error"));
        break;
    }
}

void CTelvarView::OnBlockReady()
{
    uint8_t block[MV_BLOCK_BYTES + 2] = {};
    const bool good = Library().getDataBlock(block) != 0;
    double ebN0Db = kUnknownEbN0;
    // A failed quality query is kept as kUnknownEbN0, like a block the library gave no figure for.
    if (Library().getBlockEbN0(&ebN0Db) != 1) ebN0Db = kUnknownEbN0;
    HandleBlock(block, good, ebN0Db);
}

void CTelvarView::HandleBlock(const uint8_t* block, bool good, double ebN0Db)
{
    TelvarSettings& s = doc_.Settings();
    ++blockCount_;
    lastBlockEbN0Db_ = ebN0Db;
    if (good) {
        ++goodBlockCount_;
        SetReceiveState(ReceiveState::kCrcOk);
        indicator_.SetState(ReceiveState::kCrcOk);
    } else {
        SetReceiveState(ReceiveState::kCrcBad);
        indicator_.SetState(ReceiveState::kCrcBad);
    }
    // Integer percent, rounded down: 7 good of 9 shows "7/9 = 77%". The count was raised just
    // above, so it is never zero here.
    blockCounter_->setText(
        QString::asprintf("%d/%d = %d%%", goodBlockCount_, blockCount_, goodBlockCount_ * 100 / blockCount_));

    doc_.TakeBlock(block, good, ebN0Db); // switches logging off itself when a log file cannot be made

    // Auto view jumps to the Status tab on each block and restarts the countdown; otherwise an
    // open text page is redrawn with the new block.
    if (s.AutoView) {
        SelectPage(kStatusTab);
        autoViewCountdown_ = 10;
    } else if (s.SelectedTab != kSignalTab && pageWindow_) {
        RefreshPage();
    }
}

void CTelvarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The Signal tab's area is painted black first; the wide plot, when shown, is painted above
    // the audio plot.
    if (doc_.Settings().SelectedTab == kSignalTab) painter.fillRect(pageArea_, Qt::black);
    if (plot_ && !window()->isMinimized()) {
        if (ShowsWidePlot()) {
            wide_->SetGeometry(WidePlotArea());
            wide_->Paint(painter);
        }
        plot_->SetGeometry(this, AudioPlotArea());
        plot_->Paint(painter);
    }
    if (!guidance_.isEmpty() && doc_.Settings().SelectedTab == kSignalTab) {
        // The guidance wraps inside the page area with an eighth of its width kept clear on each
        // side.
        const int margin = pageArea_.width() / 8;
        painter.setPen(Qt::white);
        painter.drawText(pageArea_.adjusted(margin, 0, -margin, 0), Qt::AlignCenter | Qt::TextWordWrap, guidance_);
    }
}

void CTelvarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ArrangePageArea();
}

void CTelvarView::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // A click on the wide plot tunes the SDR; a click on the audio plot sets the receive frequency
    // to the one under the pointer.
    if (ShowsWidePlot() && WidePlotArea().contains(p)) {
        TuneWidePlot(p.x());
    } else if (plot_ && AudioPlotArea().contains(p)) {
        Library().setRXFrequency(plot_->FrequencyAt(p.x()));
    }
    QWidget::mousePressEvent(event);
}

void CTelvarView::TuneWidePlot(int x)
{
    const auto hz = wide_->FrequencyAt(x);
    // No frequency under the pointer, or a tune the library refuses (not 1), gives only the hint
    // and changes nothing.
    if (!hz || Library().tuneIq(*hz) != 1) {
        notices_.ShowStatusNotice(QStringLiteral("Click the SDR's band to tune while it is received."));
        return;
    }
    notices_.ShowStatusNotice(QStringLiteral("Tuned to %1 MHz.").arg(*hz / 1e6, 0, 'f', 6));
}

bool CTelvarView::ShowsWidePlot() const
{
    return wide_ && doc_.Settings().InputSource == TelvarSettings::kSdr && doc_.Settings().SelectedTab == kSignalTab;
}

QRect CTelvarView::WidePlotArea() const
{
    if (!ShowsWidePlot()) return QRect();
    // The wide plot takes the top 9/20 of the page area: 400 pixels high gives 180.
    return QRect(pageArea_.topLeft(), QSize(pageArea_.width(), pageArea_.height() * 9 / 20));
}

QRect CTelvarView::AudioPlotArea() const
{
    const QRect wide = WidePlotArea();
    if (wide.isEmpty()) return pageArea_;
    // The audio plot starts 3 pixels below the wide plot's bottom edge and runs to the page area's
    // bottom right; without a wide plot it takes the whole page area.
    return QRect(QPoint(pageArea_.left(), wide.bottom() + 3), pageArea_.bottomRight());
}
