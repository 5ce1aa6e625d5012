#pragma once

#include "LibraryWindow.h"
#include "PageTabs.h"
#include "StatusIndicator.h"

#include <QDateTime>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <limits>
#include <memory>

class CDopplerControls;
class CPageWindow;
class CReplayNavigator;
class CSignalPlot;
class CTelvarDoc;
class CWideSignalPlot;
class QCheckBox;
class QLabel;
class QPushButton;
class QTabBar;
class UserNotices;

// The program's one view: the page area over the form's controls. It starts and
// stops the library on the chosen input, answers the library's three notifications
// (display tick, receive state, block ready) by fetching what is ready and handing it
// on to the plot, the document and the page window, and keeps the form's status
// texts. The page area shows the signal plot (with an SDR, its whole band above it)
// or the page window of the chosen tab (TelvarViewPages.cpp) and takes whatever
// height the window gives; the controls keep
// theirs below it. The replay of a data file and the Doppler controls are objects the
// view owns. Everything runs on the user-interface thread.
//
// Its public operations are the form's own (its buttons, keys, tabs and the three
// notifications) as the frame, the dialogs and the tests reach them, which is why it
// has more than most classes; the form's layout and the page area live in
// TelvarViewForm.cpp and TelvarViewPages.cpp.
class CTelvarView : public QWidget {
    Q_OBJECT

public:
    // The document and the notices must outlive the view.
    CTelvarView(CTelvarDoc& document, UserNotices& notices, QWidget* parent = nullptr);
    ~CTelvarView() override;

    // Builds the screen once and hands the rig settings to the library.
    void OnInitialUpdate();
    // Starts receiving from the sound card unless another input is chosen or a
    // recording would begin. The frame calls it once its window is shown, so that a
    // failure's message box is centred on the window.
    void StartAtLaunch();
    // Stops the library and frees the plot and the page window; the frame calls it
    // when it closes, the destructor otherwise.
    void OnDestroy();

    // --- receive control
    void StartReceive();
    void StopReceive();
    void ToggleReceive(); // the Start/Stop button and F12
    // Stops, clears every page and the page window, and has the plot draw once.
    // For the set-up dialogs when the input or the recording changes.
    void ResetReceive();
    // Shows Start/Stop for the sound card and wave file, the replay buttons for a
    // data file. For the set-up dialogs after they changed the input.
    void UpdateSourceButtons();
    // The network status text; the frame's status timer calls it while the server is on.
    void ShowNetStatus();
    // The main window's caption: "Telvar - Ver. 1.40 - " and the call sign. For the
    // output dialog after it closed.
    void UpdateTitle();

    // --- the library's notifications (also callable directly, as the tests do)
    void OnDisplayTick(int percent);
    void OnReceiveState(int code);
    void OnBlockReady();
    static constexpr double kUnknownEbN0 = std::numeric_limits<double>::quiet_NaN();
    // The second half of block-ready: count, show and take in a fetched block with the
    // detector's Eb/N0 estimate of it (NaN where unknown).
    void HandleBlock(const uint8_t* block, bool good, double ebN0Db = kUnknownEbN0);
    // The estimate of the last block of this receive; NaN before its first block.
    double LastBlockEbN0Db() const { return lastBlockEbN0Db_; }

    // --- page tabs (TelvarViewPages.cpp)
    void SelectPage(int index); // F1 to F8, AutoView
    void Copy();
    void ClearScreens();

    // --- for the frame, the dialogs and the tests
    CReplayNavigator& Replay() { return *replay_; }
    CDopplerControls& Doppler() { return *doppler_; }
    // The page window while a text tab is shown, else null. The output dialog applies
    // new display settings to it with ApplyDisplaySettings, then AppendText.
    CPageWindow* PageWindow() const { return pageWindow_.get(); }
    CStatusIndicator& Indicator() { return indicator_; }
    MvWindow* LibraryWindow() { return libraryWindow_.Window(); }
    const QRect& PageArea() const { return pageArea_; }
    // With an SDR as the input the signal tab shows its whole band above the audio;
    // a click there tunes the SDR.
    bool ShowsWidePlot() const;
    QRect WidePlotArea() const; // empty without the wide plot
    bool PlotSuspended() const { return plotSuspended_; }
    bool ShowsStopIcon() const { return showsStopIcon_; }

    QSize sizeHint() const override;
    // The form's own width: narrower, its right-hand controls would be cut.
    int FormWidth() const { return formSize_.width(); }
    // What the page area says in place of the plot until a receive starts (after a
    // start failed for want of a sound card); empty when the plot is shown.
    const QString& Guidance() const { return guidance_; }

    // The recording's path for a start at `now`: with timestamping, every ".wav"
    // becomes "_%y%m%d_%H%M%S.wav" of the local time.
    static QString RecordingPath(const QString& outWavePath, bool timestamp, const QDateTime& now);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void BuildForm();
    void TogglePause();
    void UpdatePauseButton();
    void OnTabChanged(int index);
    void ShowPage(int index); // SelectPage's work once the tab strip shows the tab
    void RefreshPage();
    bool TextPageShown() const;
    void CreatePageWindow();
    void DestroyPageWindow();
    // The page area over the controls, the tab strip at its foot, the page window on it.
    void ArrangePageArea();
    void SetReceiveState(ReceiveState state);
    void ShowNetworkAudioFigures();
    void ShowSdrFigures();
    int StartSdrReceive(bool record);
    QRect AudioPlotArea() const;
    void TuneWidePlot(int x);
    void ShowStartStopIcon(bool stop);
    void ShowMessage(const QString& text);
    void TellOffsetBeyondTheEnd();

    CTelvarDoc& doc_;
    UserNotices& notices_;
    CLibraryWindow libraryWindow_;

    // the form's controls, owned by the view through the controls' panel
    QWidget* controls_ = nullptr; // everything below the page area, the tab strip first
    QTabBar* tabs_ = nullptr;
    QLabel* centreFrequency_ = nullptr;
    QLabel* driftRate_ = nullptr;
    QCheckBox* afc_ = nullptr;
    QLabel* netStatus_ = nullptr;
    QLabel* fileStatus_ = nullptr;
    QLabel* blockCounter_ = nullptr;
    QPushButton* startStop_ = nullptr;
    QPushButton* pauseResume_ = nullptr;
    QSize formSize_;
    int formControlsTop_ = 0; // where the controls begin in the form's own layout
    std::unique_ptr<CDopplerControls> doppler_;
    std::unique_ptr<CReplayNavigator> replay_;

    bool afcEnabled_ = true;
    std::unique_ptr<CPageWindow> pageWindow_;
    QRect pageArea_;
    int autoViewCountdown_ = 0;
    bool capturePaused_ = false;
    int lastNetStatusShown_ = -1;
    int goodBlockCount_ = 0;
    int blockCount_ = 0;
    double lastBlockEbN0Db_ = kUnknownEbN0;
    int blockProgress_ = 0;
    CStatusIndicator indicator_;
    bool plotSuspended_ = true;
    std::unique_ptr<CSignalPlot> plot_;
    std::unique_ptr<CWideSignalPlot> wide_;
    int previousTab_ = 0;
    bool showsStopIcon_ = false;
    bool changingTab_ = false; // the tab bar's own change signal is not a user's click
    bool destroyed_ = false;
    QString guidance_;
};
