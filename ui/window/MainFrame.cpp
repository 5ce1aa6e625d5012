/*
 * Builds and runs the application's main window: menus, a tool bar of twin actions, a status bar
 * of panes refreshed on a timer, and window placement and bar layout saved to and restored from
 * the QSettings store. The central CTelvarView and the document do the receiving. The frame routes
 * menu commands to dialogs and then to the view's and the document's apply calls, and routes key
 * presses seen anywhere in its window to the view. InitialUpdateAndShow must run once after
 * construction to size, place and show the window. closeEvent saves the placement and the bars
 * once, before the document's close writes the store.
 */
#include "MainFrame.h"

#include "AboutDialog.h"
#include "DopplerControls.h"
#include "HistoryWindow.h"
#include "Icons.h"
#include "InputSourceDialog.h"
#include "LibraryCalls.h"
#include "OutputSetupDialog.h"
#include "PageWindow.h"
#include "ReceiveStateText.h"
#include "ReplayNavigator.h"
#include "RigSetupDialog.h"
#include "RigStatusPane.h"
#include "StationSetupDialog.h"
#include "TelvarDoc.h"
#include "TelvarView.h"
#include "UserNotices.h"

#include "moravel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <cmath>

namespace {

// Shown in the message pane whenever no other message is, and compared against so that it never
// becomes the bar's tool tip.
const char* const kIdleMessage = "Vantor Telemetry Receiver";
// The same key is read at construction and written on close; the always-on-top flag travels inside
// its text.
const char* const kWindowPosKey = "WindowPos/WindowPos";
const char* const kBarStateGroup = "ControlBars/State";
// Looked for first in the installed doc folder, then in the source tree's docs folder.
const char* const kHelpPageName = "telvar-help.html";

// The action is owned by parent. An empty prompt gives an empty status tip and leaves the tool tip
// unset; "Show or hide the status bar\nToggle StatusBar" gives the status tip "Show or hide the
// status bar" and the tool tip "Toggle StatusBar".
QAction* MakeAction(QObject* parent, const QString& text, const QString& prompt)
{
    QAction* action = new QAction(text, parent);
    // a prompt is "status text\ntool tip", or one text for both
    const int split = prompt.indexOf(QLatin1Char('\n'));
    action->setStatusTip(split < 0 ? prompt : prompt.left(split));
    if (!prompt.isEmpty()) action->setToolTip(split < 0 ? prompt : prompt.mid(split + 1));
    return action;
}

// True only for a strict ancestor: an object is not its own ancestor, and a null object has none.
bool IsAncestorOf(const QObject* ancestor, const QObject* object)
{
    for (const QObject* o = object ? object->parent() : nullptr; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

// The SDR input in a few words: where its samples come from, and where it is tuned.
QString SdrSourceText(const TelvarSettings& s)
{
    QString from;
    switch (s.SdrSource) {
    case TelvarSettings::kSdrServer:
        from = QStringLiteral("rtl_tcp ") + s.SdrServer;
        break;
    case TelvarSettings::kSdrFile:
        // A file source shows only the file name, not its folder.
        from = s.SdrFile.isEmpty() ? QStringLiteral("no IQ recording chosen") : QFileInfo(s.SdrFile).fileName();
        break;
    // Any source other than a server or a file is taken as a local device.
    default:
        from = s.SdrDevice.isEmpty() ? QStringLiteral("no device chosen") : s.SdrDevice;
        break;
    }
    QString text = QStringLiteral("SDR ") + from;
    // The centre shows only when positive, in MHz to three decimals: 145800000 Hz gives " at
    // 145.800 MHz".
    if (s.SdrCentreHz > 0) text += QStringLiteral(" at %1 MHz").arg(s.SdrCentreHz / 1e6, 0, 'f', 3);
    return text;
}

} // namespace

CMainFrame::CMainFrame(CTelvarDoc& document, QSettings& store, UserNotices& notices, QWidget* parent)
    : QMainWindow(parent),
      doc_(document),
      store_(store),
      notices_(notices)
{
    setObjectName(QStringLiteral("mainFrame"));
    setWindowIcon(Icons::Application());

    view_ = new CTelvarView(doc_, notices_, this);
    setCentralWidget(view_);

    // CreateActions makes the tool bar and needs view_ for the Copy and ClearScreens connections;
    // RestoreBarState below needs the tool bar.
    CreateActions();
    CreateStatusBar();

    // A stored placement that does not parse leaves no placement and the window not on top.
    if (!LoadWindowPlacement()) {
        storedPlacementValid_ = false;
        alwaysOnTop_ = false;
    }
    RestoreBarState();

    // startTimer returns 0 when no timer could be started; the status bar then updates only on the
    // explicit UpdateStatusBar calls.
    statusTimerId_ = startTimer(kStatusTimerMs);
    if (statusTimerId_ == 0) notices_.ShowError(QStringLiteral("Can't Start Status Timer"));

    // Filtering the whole application lets eventFilter see key presses aimed at any child widget
    // of this window.
    qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::CreateActions()
{
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exitAction = MakeAction(this, QStringLiteral("E&xit"),
                                     QStringLiteral("Quit the application; prompts to save documents\nExit"));
    // Closing goes through closeEvent, which saves the placement and the bars.
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    fileMenu->addAction(exitAction);

    toolBar_ = new QToolBar(QStringLiteral("Toolbar"), this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setMovable(true);
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // Hidden until RestoreBarState finds a stored choice to show it.
    toolBar_->hide();

    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    // A tool bar shown on a window at its smallest makes the window taller; hidden
    // again, it gives that height back instead of leaving the window tall.
    connect(toolBar_, &QToolBar::visibilityChanged, this, [this](bool shown) {
        // Only a hide while the window is shown in its normal state counts; maximised, minimised
        // or not yet shown windows are left alone.
        if (shown || !isVisible() || windowState() != Qt::WindowNoState) return;
        // only what the tool bar took: a height the user chose since stays
        const int grew = height() - heightWithoutToolBar_;
        // The 8 pixels are slack beyond the tool bar's own height: with a 30-pixel tool bar a
        // growth of 1 to 38 is given back, while 50 is taken as the user's. The resize is deferred
        // to the event loop rather than run inside the signal.
        if (grew > 0 && grew <= toolBar_->height() + 8)
            QTimer::singleShot(0, this, [this, grew] { resize(width(), height() - grew); });
    });
    QAction* toolBarAction = toolBar_->toggleViewAction();
    toolBarAction->setText(QStringLiteral("&Toolbar"));
    toolBarAction->setStatusTip(QStringLiteral("Show or hide the toolbar"));
    toolBarAction->setToolTip(QStringLiteral("Toggle ToolBar"));
    viewMenu->addAction(toolBarAction);
    QAction* statusBarAction = MakeAction(this, QStringLiteral("&Status Bar"),
                                          QStringLiteral("Show or hide the status bar\nToggle StatusBar"));
    statusBarAction->setCheckable(true);
    statusBarAction->setChecked(true);
    // The check is set only here and by the View menu's aboutToShow, which brings it back in line
    // with the bar as RestoreBarState left it.
    connect(statusBarAction, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    viewMenu->addAction(statusBarAction);
    alwaysOnTopAction_ = MakeAction(this, QStringLiteral("&Always on Top"), QString());
    alwaysOnTopAction_->setCheckable(true);
    // The stored flag is toggled rather than read from the action's check; ApplyTopMost then sets
    // the check from the flag.
    connect(alwaysOnTopAction_, &QAction::triggered, this, [this] {
        alwaysOnTop_ = !alwaysOnTop_;
        ApplyTopMost();
    });
    viewMenu->addAction(alwaysOnTopAction_);
    viewMenu->addSeparator();
    QAction* history = MakeAction(this, QStringLiteral("&History..."),
                                  QStringLiteral("Plot the telemetry history over time\nTelemetry History"));
    connect(history, &QAction::triggered, this, &CMainFrame::OnHistory);
    viewMenu->addAction(history);
    connect(viewMenu, &QMenu::aboutToShow, this, [this, statusBarAction] {
        statusBarAction->setChecked(statusBar()->isVisible());
        alwaysOnTopAction_->setChecked(alwaysOnTop_);
    });

    QAction* inputSource = MakeAction(this, QStringLiteral("&Input Source..."), QStringLiteral("Select Input Source"));
    inputSource->setIcon(Icons::InputSource());
    connect(inputSource, &QAction::triggered, this, &CMainFrame::OnInputSource);
    QAction* adjustLevel = MakeAction(this, QStringLiteral("&Adj. Level"), QStringLiteral("Adjust Audio Input Level"));
    adjustLevel->setIcon(Icons::AdjustLevel());
    connect(adjustLevel, &QAction::triggered, this, &CMainFrame::OnAdjustLevel);
    QAction* clearScreens =
        MakeAction(this, QStringLiteral("&ClearScreens"), QStringLiteral("Clear data from screens"));
    clearScreens->setIcon(Icons::ClearScreens());
    connect(clearScreens, &QAction::triggered, view_, &CTelvarView::ClearScreens);
    QAction* outputSettings =
        MakeAction(this, QStringLiteral("&Output Settings..."), QStringLiteral("Setup Logging and Display Options"));
    outputSettings->setIcon(Icons::OutputSettings());
    connect(outputSettings, &QAction::triggered, this, &CMainFrame::OnOutputSettings);
    QAction* rigControl =
        MakeAction(this, QStringLiteral("&Rig Control..."), QStringLiteral("Radio Frequency Control Setup"));
    rigControl->setIcon(Icons::RigControl());
    connect(rigControl, &QAction::triggered, this, &CMainFrame::OnRigControl);
    QAction* stationSetup = MakeAction(this, QStringLiteral("&Station..."),
                                       QStringLiteral("Station position, sharing telemetry and the orbit"));
    connect(stationSetup, &QAction::triggered, this, &CMainFrame::OnStationSetup);
    // These commands sit on the menu bar itself as plain actions, not inside a menu.
    for (QAction* action : {inputSource, adjustLevel, clearScreens, outputSettings, rigControl, stationSetup})
        menuBar()->addAction(action);

    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* helpTopics = MakeAction(this, QStringLiteral("Help Topics"), QStringLiteral("Help File"));
    helpTopics->setIcon(Icons::HelpTopics());
    connect(helpTopics, &QAction::triggered, this, &CMainFrame::OnHelpTopics);
    helpMenu->addAction(helpTopics);
    QAction* about = MakeAction(this, QStringLiteral("&About Telvar..."), QString());
    connect(about, &QAction::triggered, this, &CMainFrame::OnAbout);
    helpMenu->addAction(about);

    // The menu bar shows an action's icon instead of its text, so the tool bar has
    // twins that carry the icons.
    for (QAction* action : {inputSource, adjustLevel, clearScreens, outputSettings, rigControl, helpTopics}) {
        QAction* button = toolBar_->addAction(action->icon(), action->text());
        button->setStatusTip(action->statusTip());
        button->setToolTip(action->toolTip());
        // A click on the twin triggers the menu action, so each command keeps one handler; the
        // menu action then loses its icon so the menu bar shows its text.
        connect(button, &QAction::triggered, action, &QAction::trigger);
        action->setIcon(QIcon());
    }

    QAction* copy = new QAction(QStringLiteral("&Copy"), this);
    // Added to the window with both Ctrl+C and Ctrl+Insert, so it works without a menu entry.
    copy->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    connect(copy, &QAction::triggered, view_, &CTelvarView::Copy);
    addAction(copy);
}

void CMainFrame::OnHistory()
{
    // The window is built once and reused while it exists; its Today callbacks read the document's
    // history path and logging flag each time they are called, not values taken now.
    if (!historyWindow_) {
        const CHistoryWindow::Today today{[this] { return doc_.HistoryFilePath(); },
                                          [this] { return doc_.Settings().LogHistory; }};
        historyWindow_ = new CHistoryWindow(today, dialogRun_.Dialogs(), this);
        historyWindow_->setAttribute(Qt::WA_DeleteOnClose);
        historyWindow_->FollowToday();
    }
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

CHistoryWindow* CMainFrame::HistoryWindow() const { return historyWindow_; }

void CMainFrame::CreateStatusBar()
{
    statePane_ = new QLabel(this);
    statePane_->setObjectName(QStringLiteral("statePane"));
    clockPane_ = new QLabel(this);
    clockPane_->setObjectName(QStringLiteral("clockPane"));
    rigPane_ = new CRigStatusPane(notices_, this);
    sourcePane_ = new QLabel(this);
    sourcePane_->setObjectName(QStringLiteral("sourcePane"));
    levelPane_ = new QLabel(this);
    levelPane_->setObjectName(QStringLiteral("levelPane"));
    levelPane_->hide();
    qualityPane_ = new QLabel(this);
    qualityPane_->setObjectName(QStringLiteral("qualityPane"));
    qualityPane_->setToolTip(QStringLiteral("The last block's Eb/N0, as the detector measured it from its symbols"));
    qualityPane_->hide();
    sharingPane_ = new QLabel(this);
    sharingPane_->setObjectName(QStringLiteral("sharingPane"));
    sharingPane_->hide();
    orbitPane_ = new QLabel(this);
    orbitPane_->setObjectName(QStringLiteral("orbitPane"));
    orbitPane_->hide();
    // Permanent panes appear in the order added, after the message area; the level, quality,
    // sharing and orbit panes start hidden and show only once their update finds something to
    // show.
    statusBar()->addPermanentWidget(rigPane_);
    statusBar()->addPermanentWidget(sourcePane_);
    statusBar()->addPermanentWidget(levelPane_);
    statusBar()->addPermanentWidget(qualityPane_);
    statusBar()->addPermanentWidget(sharingPane_);
    statusBar()->addPermanentWidget(orbitPane_);
    statusBar()->addPermanentWidget(statePane_);
    statusBar()->addPermanentWidget(clockPane_);
    // the message pane shows a command's prompt while pointed at, else the idle message;
    // a notice too long for it shows whole as its tool tip
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
        // Any message other than the idle one becomes the bar's tool tip; an empty message, as
        // when a temporary prompt ends, brings the idle message back.
        statusBar()->setToolTip(message == QLatin1String(kIdleMessage) ? QString() : message);
        if (message.isEmpty()) statusBar()->showMessage(QLatin1String(kIdleMessage));
    });
    statusBar()->showMessage(QLatin1String(kIdleMessage));
}

void CMainFrame::InitialUpdateAndShow()
{
    view_->OnInitialUpdate();
    // narrower than the form, its right-hand controls (the drift, the Doppler rate) would be cut
    view_->setMinimumSize(view_->FormWidth(), view_->sizeHint().height());
    // The panes get their texts first, so that the first size leaves the idle message
    // room beside them (and beside the level and quality panes that come with a receive).
    UpdateStatusBar();
    const QFontMetrics status = statusBar()->fontMetrics();
    // The searching-for-sync text is measured as well, so the width already allows for it while
    // the state pane shows something shorter.
    const int widestState = status.horizontalAdvance(StatusPaneText(ReceiveState::kSearchingForSync));
    // Hidden panes are counted with sample texts: LevelText(-99.0, true) gives " -99 dBFS too
    // quiet " and EbN0Text(-10.0) gives " Eb/N0 -10.0 dB ".
    const int panes = sourcePane_->width() + qMax(statePane_->width(), widestState) + clockPane_->width() +
                      status.horizontalAdvance(LevelText(-99.0, true)) + status.horizontalAdvance(EbN0Text(-10.0)) +
                      (rigPane_->isHidden() ? 0 : rigPane_->sizeHint().width()) +
                      (sharingPane_->isHidden() ? 0 : sharingPane_->width()) +
                      (orbitPane_->isHidden() ? 0 : orbitPane_->width());
    const int statusWidth = panes + status.horizontalAdvance(QLatin1String(kIdleMessage)) +
                            9 * status.averageCharWidth() * 2; // the gaps and edges of nine panes
    // The window is at least as wide as its own size hint and as the status bar's sum.
    resize(qMax(sizeHint().width(), statusWidth), sizeHint().height());
    ApplyTopMost();

    // A stored placement overrides that size and position and chooses minimised, maximised or
    // normal showing.
    int showCommand = WindowPlacement::kShowNormal;
    if (storedPlacementValid_) {
        const WindowPlacement& p = storedPlacement_;
        move(p.left, p.top);
        // Width and height stay at least 1 even when a stored right or bottom is not past its left
        // or top.
        resize(qMax(1, p.right - p.left), qMax(1, p.bottom - p.top));
        showCommand = p.showCommand;
    } else {
        // placed by the program rather than the window manager, so the window's
        // position is known before the first message box is centred on it
        QRect centred(QPoint(), size());
        centred.moveCenter(screen()->availableGeometry().center());
        move(centred.topLeft());
    }
    // Seeded before showing, so a window first shown maximised or minimised still has a normal
    // rectangle to save on close.
    normalGeometry_ = QRect(pos(), size());
    switch (showCommand) {
    case WindowPlacement::kShowMinimized:
        showMinimized();
        break;
    case WindowPlacement::kShowMaximized:
        showMaximized();
        break;
    default:
        show();
        break;
    }
    // The view's start-up runs only once the window is shown, and the status bar is then refreshed
    // to show the state it left.
    view_->StartAtLaunch();
    UpdateStatusBar();
}

bool CMainFrame::LoadWindowPlacement()
{
    const QString text = store_.value(QLatin1String(kWindowPosKey)).toString();
    bool onTop = false;
    // alwaysOnTop_ changes only for a valid placement; an invalid one leaves it, and the
    // constructor then sets it false.
    storedPlacementValid_ = storedPlacement_.FromText(text, &onTop);
    if (storedPlacementValid_) alwaysOnTop_ = onTop;
    return storedPlacementValid_;
}

void CMainFrame::SaveWindowPlacement(WindowPlacement placement)
{
    store_.setValue(QLatin1String(kWindowPosKey), placement.ToText(alwaysOnTop_));
}

void CMainFrame::ApplyTopMost()
{
    alwaysOnTopAction_->setChecked(alwaysOnTop_);
    // Nothing to do when the window flag already matches, which avoids the hide that a flag change
    // brings.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == alwaysOnTop_) return;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, alwaysOnTop_);
    if (visible) show(); // a change of window flags hides the window
}

void CMainFrame::RememberNormalGeometry()
{
    // Only a shown window in its normal state updates the rectangle, so closing while maximised
    // saves the size to restore to, not the maximised one.
    if (isVisible() && windowState() == Qt::WindowNoState) normalGeometry_ = QRect(pos(), size());
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Heights taken while the tool bar shows are not recorded, so heightWithoutToolBar_ holds the
    // last height without it.
    if (toolBar_->isHidden()) heightWithoutToolBar_ = height();
    RememberNormalGeometry();
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    RememberNormalGeometry();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // closed_ makes the saving and the document's close run once, even if a close event comes
    // again.
    if (!closed_) {
        closed_ = true;
        if (statusTimerId_ != 0) {
            killTimer(statusTimerId_);
            statusTimerId_ = 0;
        }

        // Starts from the stored placement, so fields not set below keep their stored values.
        WindowPlacement placement = storedPlacementValid_ ? storedPlacement_ : WindowPlacement();
        placement.flags = 0;
        if (windowState() & Qt::WindowMaximized) placement.flags |= WindowPlacement::kRestoreToMaximized;
        placement.showCommand = (windowState() & Qt::WindowMinimized)   ? WindowPlacement::kShowMinimized
                                : (windowState() & Qt::WindowMaximized) ? WindowPlacement::kShowMaximized
                                                                        : WindowPlacement::kShowNormal;
        RememberNormalGeometry();
        // right and bottom lie one past the edge: left 100 with width 800 gives right 900.
        placement.left = normalGeometry_.left();
        placement.top = normalGeometry_.top();
        placement.right = normalGeometry_.left() + normalGeometry_.width();
        placement.bottom = normalGeometry_.top() + normalGeometry_.height();
        SaveWindowPlacement(placement);
        SaveBarState();

        // The view is torn down before the document closes.
        view_->OnDestroy();
        doc_.OnCloseDocument(store_); // its save flushes the placement and bars to disk too
    }
    QMainWindow::closeEvent(event);
}

void CMainFrame::SaveBarState()
{
    store_.beginGroup(QLatin1String(kBarStateGroup));
    // Visibility is stored apart from the layout because RestoreBarState applies it after
    // restoreState, so these values win over the layout's.
    store_.setValue(QStringLiteral("ToolBarVisible"), !toolBar_->isHidden());
    store_.setValue(QStringLiteral("StatusBarVisible"), !statusBar()->isHidden());
    store_.setValue(QStringLiteral("Layout"), saveState());
    store_.endGroup();
}

void CMainFrame::RestoreBarState()
{
    store_.beginGroup(QLatin1String(kBarStateGroup));
    // A missing Layout gives an empty byte array, restoreState fails on it and the layout stays as
    // built.
    restoreState(store_.value(QStringLiteral("Layout")).toByteArray());
    // with no stored state the tool bar stays hidden
    toolBar_->setVisible(store_.value(QStringLiteral("ToolBarVisible"), false).toBool());
    statusBar()->setVisible(store_.value(QStringLiteral("StatusBarVisible"), true).toBool());
    store_.endGroup();
}

void CMainFrame::timerEvent(QTimerEvent* event)
{
    // The base class still gets every timer event, this one included.
    if (event->timerId() == statusTimerId_) UpdateStatusBar();
    QMainWindow::timerEvent(event);
}

QString CMainFrame::ClockText(const QDateTime& utc)
{
    const QDate date = utc.date();
    const QTime time = utc.time();
    // The month name comes from the C locale, so it is English whatever the system locale; the day
    // and hour have no leading zero, minutes and seconds always two digits.
    return QString::asprintf(" %d %s %d     %d:%02d:%02d UTC ", date.day(),
                             qPrintable(QLocale::c().monthName(date.month(), QLocale::ShortFormat)), date.year(),
                             time.hour(), time.minute(), time.second());
}

void CMainFrame::SetPaneText(QLabel* pane, const QString& text)
{
    // measured every time, so the clock widens on the tenth of the month
    const int margins = pane->contentsMargins().left() + pane->contentsMargins().right() + 2 * pane->margin();
    // The width is fixed to fit the text exactly, plus margins and 2 pixels, so the message area
    // gets the rest of the bar.
    pane->setFixedWidth(pane->fontMetrics().horizontalAdvance(text) + margins + 2);
    pane->setText(text);
}

QString CMainFrame::SourceText(const TelvarSettings& s, const QString& soundCardName)
{
    const QString detector =
        QStringLiteral(" \u00B7 ") +
        (s.Detector == TelvarSettings::kCoherentDetector ? QStringLiteral("coherent") : QStringLiteral("standard"));
    switch (s.InputSource) {
    case TelvarSettings::kDataFile:
        // A path of only blanks counts as no file chosen.
        return s.RawPath.trimmed().isEmpty() ? QStringLiteral("Log replay: no file chosen")
                                             : QStringLiteral("Log replay: ") + QFileInfo(s.RawPath).fileName();
    case TelvarSettings::kWaveFile:
        return (s.WavePath.trimmed().isEmpty() ? QStringLiteral("No recording chosen")
                                               : QFileInfo(s.WavePath).fileName()) +
               detector;
    case TelvarSettings::kNetworkAudio: {
        // An address with a colon is taken as IPv6 and bracketed: "::1" with port 5000 reads "UDP
        // [::1]:5000".
        const QString address = s.NetAudioAddress.contains(QLatin1Char(':'))
                                    ? QLatin1Char('[') + s.NetAudioAddress + QLatin1Char(']')
                                    : s.NetAudioAddress;
        return QStringLiteral("UDP %1:%2").arg(address).arg(s.NetAudioPort) + detector;
    }
    case TelvarSettings::kSdr:
        return SdrSourceText(s) + detector;
    // Any other source, the sound card among them, shows the device's name, or "default" when none
    // is known.
    default:
        return QStringLiteral("Sound card: ") + (soundCardName.isEmpty() ? QStringLiteral("default") : soundCardName) +
               detector;
    }
}

QString CMainFrame::LevelText(double levelDbfs, bool tooQuiet)
{
    // A level of -42.6 that is too quiet gives " -43 dBFS too quiet ".
    return QStringLiteral(" %1 dBFS ").arg(qRound(levelDbfs)) + (tooQuiet ? QStringLiteral("too quiet ") : QString());
}

QString CMainFrame::QuietInputNotice(double levelDbfs)
{
    // Empty at or above the standard detector's floor.
    if (levelDbfs >= MV_STANDARD_DETECTOR_FLOOR_DBFS) return QString();
    return QStringLiteral("Input level about %1 dBFS: raise the audio gain or use the coherent detector")
        .arg(qRound(levelDbfs));
}

void CMainFrame::UpdateSourcePane()
{
    const TelvarSettings& s = doc_.Settings();
    if (s.InputSource == TelvarSettings::kSoundCard) {
        // the sound layer is asked again only when another device is chosen
        const QString key = QString::number(s.SoundDevice);
        if (key != soundCardNameKey_) {
            soundCardNameKey_ = key;
            // The zeroed buffer ends the string even if the library writes nothing; a negative
            // device or a negative result leaves the name empty, and the pane then says default.
            char name[256] = {};
            soundCardName_ = s.SoundDevice >= 0 && Library().getInputDeviceName(s.SoundDevice, name, sizeof name) >= 0
                                 ? QString::fromUtf8(name)
                                 : QString();
        }
    }
    const QString text = SourceText(s, soundCardName_);
    SetPaneText(sourcePane_, QLatin1Char(' ') + text + QLatin1Char(' '));
    // File inputs show their full path as the tool tip; the others repeat the pane text.
    const QString path = s.InputSource == TelvarSettings::kDataFile   ? s.RawPath
                         : s.InputSource == TelvarSettings::kWaveFile ? s.WavePath
                                                                      : QString();
    sourcePane_->setToolTip(path.isEmpty() ? text : path);
}

void CMainFrame::UpdateLevelPane()
{
    const ReceiveState state = doc_.State();
    double levelDbfs = 0.0;
    int tooQuiet = 0;
    // silence while no audio arrives is no level to judge
    const bool measuring = state != ReceiveState::kStopped && state != ReceiveState::kNoAudio &&
                           doc_.Settings().InputSource != TelvarSettings::kDataFile &&
                           Library().getInputLevel(&levelDbfs, &tooQuiet) == 1;
    // Hiding also resets the count, so each new start again needs two low readings before the
    // notice.
    if (!measuring) {
        levelPane_->hide();
        quietReadings_ = 0;
        return;
    }
    // The coherent detector does not mind the level. A start's first readings come
    // before a whole second is measured: the second low one in a row counts.
    const bool standard = doc_.Settings().Detector != TelvarSettings::kCoherentDetector;
    // Counts consecutive too-quiet readings with the standard detector; any other reading resets
    // it to 0. Quiet, quiet gives 1 then 2 and the notice shows once at 2; a third quiet reading
    // makes 3 and shows nothing new.
    quietReadings_ = tooQuiet && standard ? quietReadings_ + 1 : 0;
    SetPaneText(levelPane_, LevelText(levelDbfs, tooQuiet && standard));
    levelPane_->show();
    const QString notice = QuietInputNotice(levelDbfs);
    // While quiet readings run, the tool tip carries the advice instead of the description.
    levelPane_->setToolTip(quietReadings_ > 0 ? notice
                                              : QStringLiteral("Input level: the RMS of the last second in dBFS"));
    if (quietReadings_ == 2) notices_.ShowStatusNotice(notice);
}

QString CMainFrame::EbN0Text(double ebN0Db)
{
    // NaN means no block's value; the empty text hides the pane.
    if (std::isnan(ebN0Db)) return QString();
    return QStringLiteral(" Eb/N0 %1 dB ").arg(ebN0Db, 0, 'f', 1);
}

void CMainFrame::UpdateQualityPane()
{
    const QString text = EbN0Text(view_->LastBlockEbN0Db());
    if (text.isEmpty()) {
        qualityPane_->hide();
        return;
    }
    SetPaneText(qualityPane_, text);
    qualityPane_->show();
}

void CMainFrame::UpdateSharingPane()
{
    const QString text = doc_.Sharing().PaneText();
    if (text.isEmpty()) {
        sharingPane_->hide();
        return;
    }
    SetPaneText(sharingPane_, QLatin1Char(' ') + text + QLatin1Char(' '));
    sharingPane_->setToolTip(doc_.Sharing().PaneToolTip());
    sharingPane_->show();
}

void CMainFrame::UpdateOrbitPane()
{
    // the receive follows the orbit's Doppler while the satellite is up
    const std::optional<double> dopplerHz = doc_.Orbit().DopplerHzAt(QDateTime::currentMSecsSinceEpoch());
    // With no Doppler value the library gets 0 Hz and the flag 0.
    Library().setDopplerShift(dopplerHz.value_or(0.0), dopplerHz ? 1 : 0);
    const QString text = doc_.Orbit().PaneText(orbit::UtcNow());
    if (text.isEmpty()) {
        orbitPane_->hide();
        return;
    }
    SetPaneText(orbitPane_, QLatin1Char(' ') + text + QLatin1Char(' '));
    orbitPane_->setToolTip(doc_.Orbit().SatelliteText());
    orbitPane_->show();
}

void CMainFrame::UpdateStatusBar()
{
    // Runs on each timer tick: every pane is re-texted and re-measured, and the orbit pane also
    // pushes the current Doppler shift to the library.
    SetPaneText(clockPane_, ClockText(QDateTime::currentDateTimeUtc()));
    SetPaneText(statePane_, StatusPaneText(doc_.State()));
    UpdateSourcePane();
    UpdateLevelPane();
    UpdateQualityPane();
    UpdateSharingPane();
    UpdateOrbitPane();
    rigPane_->Update();
    // Net status is shown only with the server enabled.
    if (doc_.Settings().ServerEnabled) view_->ShowNetStatus();
}

bool CMainFrame::HandleViewKey(int key)
{
    // the arrows step the manual rate and the replay alike; each acts only where it applies
    switch (key) {
    case Qt::Key_Left:
        view_->Doppler().StepManualRate(-1);
        view_->Replay().Previous();
        return true;
    case Qt::Key_Right:
        view_->Doppler().StepManualRate(+1);
        view_->Replay().Next();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        view_->Doppler().SetManualRate(0);
        return true;
    case Qt::Key_F12:
        view_->ToggleReceive();
        return true;
    default:
        // F1 to F8 select pages 0 to 7; F9 to F11 and other keys are not handled. eventFilter
        // ignores the result and passes every key on.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F8) {
            view_->SelectPage(key - Qt::Key_F1);
            return true;
        }
        return false;
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses for widgets inside this window count; dialogs and other top-level windows
    // are left alone.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        // A key that a widget does not accept is delivered again to its parent as the same event
        // object; seeing it at an ancestor of the last receiver marks such a repeat, so each press
        // acts once.
        const bool propagating = event == lastKeyEvent_ && IsAncestorOf(watched, lastKeyReceiver_);
        lastKeyEvent_ = event;
        lastKeyReceiver_ = watched;
        if (!propagating) HandleViewKey(static_cast<QKeyEvent*>(event)->key());
    }
    return QMainWindow::eventFilter(watched, event); // the key is handled normally as well
}

void CMainFrame::OnInputSource()
{
    // The library lists the devices, also while it captures from one of them.
    if (!RunInputSourceDialog(this, doc_.Settings(), InputDeviceNames(), dialogRun_, CSdrInputBox::LibraryDevices()))
        return;
    doc_.CountReplayBlocks(); // the new data file's block count; keeps ReplayBlock below it
    // A sound card input keeps its running receive; any other source resets it.
    if (doc_.Settings().InputSource != TelvarSettings::kSoundCard) view_->ResetReceive();
    view_->Replay().ShowPosition();
    view_->UpdateSourceButtons();
    // A change of input can show or hide the Doppler controls, which need a live input.
    view_->Doppler().ApplyRigOptions();
}

void CMainFrame::OnOutputSettings()
{
    const OutputSetupResult result = RunOutputSetupDialog(this, doc_.Settings(), dialogRun_);
    if (result.accepted) {
        doc_.ApplyServerEnabled(result.serverEnabled); // starts the server only when switched on
        doc_.ApplySharing(); // the reports' call sign and the outbox's folder may have changed
        if (CPageWindow* page = view_->PageWindow()) {
            page->ApplyDisplaySettings(doc_.Settings().TextFont, doc_.Settings().TextColor, doc_.Settings().BackColor);
            page->AppendText(doc_.GetPageText());
        }
        // A live input with wave recording on is restarted under the new settings.
        if (doc_.Settings().IsLiveInput() && doc_.Settings().RecordWave) view_->ResetReceive();
        view_->UpdateSourceButtons();
    }
    // The title is refreshed after Cancel too.
    view_->UpdateTitle();
}

void CMainFrame::OnStationSetup()
{
    if (RunStationSetupDialog(this, doc_.Settings(), dialogRun_)) {
        doc_.ApplySharing(); // tells itself when it cannot start
        const QString orbitProblem = doc_.ApplyOrbit();
        if (!orbitProblem.isEmpty()) notices_.ShowError(orbitProblem);
    }
    // Refreshed after Cancel too.
    UpdateStatusBar();
}

void CMainFrame::OnRigControl()
{
    if (RunRigSetupDialog(this, doc_.Settings(), dialogRun_)) view_->Doppler().ApplyCommandStrings();
    view_->Doppler().ApplyRigOptions(); // after Cancel too: the dialog released the port
}

QString CMainFrame::HelpPagePath()
{
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("../share/doc/telvar/") + QLatin1String(kHelpPageName));
    // The installed page is returned as a canonical path, with the ".." resolved.
    if (QFileInfo::exists(installed)) return QFileInfo(installed).canonicalFilePath();
#ifdef TELVAR_SOURCE_DIR
    // TELVAR_SOURCE_DIR must be a string literal for this concatenation; without it only the
    // installed page is looked for.
    const QString source = QStringLiteral(TELVAR_SOURCE_DIR "/docs/") + QLatin1String(kHelpPageName);
    if (QFileInfo::exists(source)) return source;
#endif
    return QString();
}

void CMainFrame::OnHelpTopics()
{
    const QString path = HelpPagePath();
    if (path.isEmpty()) {
        notices_.ShowError(QStringLiteral("The help page %1 was not found.").arg(QLatin1String(kHelpPageName)));
        return;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    // openUrl_, when set, is used instead of the desktop service; a failure of either falls back
    // to the own window.
    if (!(openUrl_ ? openUrl_(url) : QDesktopServices::openUrl(url))) ShowHelpInOwnWindow(path);
}

void CMainFrame::ShowHelpInOwnWindow(const QString& path)
{
    // without a browser on the machine the page still shows, in a text browser of our own
    if (!helpWindow_) {
        auto* browser = new QTextBrowser(this);
        browser->setWindowFlag(Qt::Window);
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setObjectName(QStringLiteral("helpWindow"));
        browser->setWindowTitle(QStringLiteral("Telvar Help"));
        browser->setOpenExternalLinks(true);
        browser->setSource(QUrl::fromLocalFile(path));
        // About 90 average characters wide and 40 lines tall.
        browser->resize(browser->fontMetrics().averageCharWidth() * 90, browser->fontMetrics().height() * 40);
        helpWindow_ = browser;
    }
    helpWindow_->show();
    helpWindow_->raise();
    helpWindow_->activateWindow();
}

void CMainFrame::OnAbout()
{
    // Shown modally; the dialog gets the store's file name.
    CAboutDialog about(store_.fileName(), this);
    about.exec();
}

void CMainFrame::OnAdjustLevel()
{
    const QString mixer = QStandardPaths::findExecutable(QStringLiteral("pavucontrol"));
    if (mixer.isEmpty()) {
        notices_.ShowError(QStringLiteral("Adj. Level opens the recording level control pavucontrol, which is not "
                                          "installed.\nInstall the package pavucontrol (sudo apt-get install "
                                          "pavucontrol), then try again."));
        return;
    }
    QProcess::startDetached(mixer, {QStringLiteral("--tab=4")}); // its input devices
}
