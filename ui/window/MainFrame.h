#pragma once

#include "CommonDialogs.h"
#include "WindowPlacement.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>

class CHistoryWindow;
class CTelvarDoc;
class CTelvarView;
class QAction;
class QLabel;
class QSettings;
class QToolBar;
class QUrl;
struct TelvarSettings;
class CRigStatusPane;
class UserNotices;

// The main window: the receive view with the menu, tool bar and status bar around
// it. Its status timer writes the UTC clock and the receive state once a second; it
// keeps its placement and the always-on-top choice in "WindowPos" between runs, and
// hands F1 to F8, F12 and the arrow keys to the view before anything else sees them.
// It is the largest file of ui/ (about 700 lines): the menu's actions and the status
// bar's panes are wired here, each a few lines, because each is a window-level choice
// the tests drive through the window; the panes' texts come from small functions that
// are tested on their own.
class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kStatusTimerMs = 1000;

    // The document, the store and the notices must outlive the frame.
    CMainFrame(CTelvarDoc& document, QSettings& store, UserNotices& notices, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CTelvarView& View() { return *view_; }

    // The view's first update, the fit to the form, the first showing with the stored
    // placement (centred on the screen without one), then the view's start.
    void InitialUpdateAndShow();

    bool LoadWindowPlacement();
    void SaveWindowPlacement(WindowPlacement placement);
    void ApplyTopMost();
    void UpdateStatusBar();
    bool AlwaysOnTop() const { return alwaysOnTop_; }
    bool HasStoredPlacement() const { return storedPlacementValid_; }

    // The set-up dialogs' entry points: the Input Source..., Output Settings... and
    // Rig Control... commands.
    void OnInputSource();
    void OnOutputSettings();
    void OnRigControl();
    // How the dialogs run and which common dialogs they use (tests answer them).
    void SetDialogRun(const DialogRun& run) { dialogRun_ = run; }

    // View > History...: the telemetry history's plot window, following today's file;
    // one window, raised when it is open already.
    void OnHistory();
    CHistoryWindow* HistoryWindow() const;

    // Station...: the position, sharing with a telemetry warehouse and the orbit.
    void OnStationSetup();

    // Help > Help Topics and Help > About Telvar...
    void OnHelpTopics();
    void OnAbout();
    // Adj. Level: the desktop's recording level control.
    void OnAdjustLevel();

    // A key the view acts on (F1 to F8, F12, arrows); true when it did. The key still
    // goes on to its normal handling.
    bool HandleViewKey(int key);

    // The texts of the status panes.
    static QString ClockText(const QDateTime& utc);
    // The input in use and its detector: "UDP 127.0.0.1:7355 · coherent", the file's
    // name, "Sound card: NAME"; soundCardName is the chosen device's ("" for the default).
    static QString SourceText(const TelvarSettings& settings, const QString& soundCardName);
    // The input level pane's text, marked when too quiet for the standard detector in
    // use; the notice when the level is too low for it ("" when it is not).
    static QString LevelText(double levelDbfs, bool tooQuiet);
    static QString QuietInputNotice(double levelDbfs);
    // The last block's signal quality: "Eb/N0 12.3 dB"; empty when unknown (NaN).
    static QString EbN0Text(double ebN0Db);

    // Where the help page is: installed beside the program, or in the source tree.
    static QString HelpPagePath();
    // How Help Topics opens the page in a browser; tests put their own in. False when
    // no browser took it: the page is then shown in a window of the program's own.
    void SetUrlOpener(std::function<bool(const QUrl&)> open) { openUrl_ = std::move(open); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void CreateActions();
    void CreateStatusBar();
    void SaveBarState();
    void RestoreBarState();
    void RememberNormalGeometry();
    void UpdateSourcePane();
    void UpdateLevelPane();
    void UpdateQualityPane();
    void UpdateSharingPane();
    void UpdateOrbitPane();
    void ShowHelpInOwnWindow(const QString& path);
    static void SetPaneText(QLabel* pane, const QString& text);

    CTelvarDoc& doc_;
    QSettings& store_;
    UserNotices& notices_;
    CTelvarView* view_ = nullptr;
    DialogRun dialogRun_;

    QToolBar* toolBar_ = nullptr;
    QLabel* statePane_ = nullptr;
    QLabel* clockPane_ = nullptr;
    QLabel* sourcePane_ = nullptr;
    QLabel* levelPane_ = nullptr;
    QLabel* qualityPane_ = nullptr;
    QLabel* sharingPane_ = nullptr;
    QLabel* orbitPane_ = nullptr;
    QString soundCardNameKey_; // the device the name below was looked up for
    QString soundCardName_;
    int quietReadings_ = 0; // too quiet for the standard detector, in a row
    std::function<bool(const QUrl&)> openUrl_;
    QPointer<QWidget> helpWindow_;
    CRigStatusPane* rigPane_ = nullptr;
    QAction* alwaysOnTopAction_ = nullptr;
    QPointer<CHistoryWindow> historyWindow_;

    int heightWithoutToolBar_ = 0; // the window's last height while the tool bar was hidden
    bool alwaysOnTop_ = false;
    WindowPlacement storedPlacement_;
    bool storedPlacementValid_ = false;
    QRect normalGeometry_; // the last position and size while neither maximised nor minimised
    int statusTimerId_ = 0;
    bool closed_ = false;

    // a key event climbs from the focus widget to its parents: act on its first stop only
    const QEvent* lastKeyEvent_ = nullptr;
    QPointer<QObject> lastKeyReceiver_;
};
