// The page tabs, the replay of a data file and the Doppler controls of the view.
#include "TelvarView.h"

#include "PageWindow.h"
#include "SignalPlot.h"
#include "TelvarDoc.h"

#include "moravel.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>

namespace {

// The block index is zero-based but shown one-based: block 0 of 12 reads "Block 1 of 12".
QString BlockPositionText(int block, int count) { return QStringLiteral("Block %1 of %2").arg(block + 1).arg(count); }

} // namespace

void CTelvarView::RefreshPage()
{
    if (!pageWindow_) return;
    // The mailbox layout applies only on the mailbox tab; the text is then rebuilt in full from
    // the document's current page.
    pageWindow_->SetMailboxLayout(doc_.settings.SelectedTab == CTelvarDoc::kMailboxTab);
    pageWindow_->ClearText();
    pageWindow_->AppendText(doc_.GetPageText());
}

void CTelvarView::SelectPage(int index)
{
    if (index < 0 || index >= CTelvarDoc::kTabCount) return;
    // Set while the tab bar changes, so that OnTabChanged returns at once if it runs during
    // setCurrentIndex, and ShowPage runs just once.
    changingTab_ = true;
    tabs_->setCurrentIndex(index);
    changingTab_ = false;
    doc_.settings.SelectedTab = index;
    ShowPage(index);
}

void CTelvarView::OnTabChanged(int index)
{
    // A negative index, which a QTabBar reports when it has no current tab, is ignored.
    if (changingTab_ || index < 0) return;
    doc_.settings.SelectedTab = index;
    ShowPage(index);
}

void CTelvarView::ShowPage(int index)
{
    // Every text tab suspends the plot and shares one page window, which is made only when
    // arriving from another tab. The Signal tab resumes the plot and removes that window.
    // previousTab_ is what the next call compares against.
    if (index != CTelvarDoc::kSignalTab) {
        plotSuspended_ = true;
        if (previousTab_ != index) CreatePageWindow();
        RefreshPage();
    } else {
        plotSuspended_ = false;
        if (previousTab_ != CTelvarDoc::kSignalTab) DestroyPageWindow();
    }
    previousTab_ = index;
}

void CTelvarView::CreatePageWindow()
{
    // A second call keeps the existing window as it is.
    if (pageWindow_) return;
    plotSuspended_ = true;
    pageWindow_ = std::make_unique<CPageWindow>(this);
    pageWindow_->setObjectName(QStringLiteral("pageWindow"));
    // The window covers pageArea_ and takes the document's font and colours before it is shown.
    pageWindow_->setGeometry(pageArea_);
    const TelvarSettings& s = doc_.settings;
    pageWindow_->ApplyDisplaySettings(s.TextFont, s.TextColor, s.BackColor);
    pageWindow_->show();
}

void CTelvarView::DestroyPageWindow()
{
    if (pageWindow_) {
        // F1 pressed in the page window gets here while its key event is on the way
        // to it: the window goes once that event is done
        CPageWindow* window = pageWindow_.release();
        window->hide();
        window->deleteLater();
    }
    // The plot resumes even when there was no window to remove.
    plotSuspended_ = false;
}

void CTelvarView::ShowReplayPosition()
{
    TelvarSettings& s = doc_.settings;
    const int count = doc_.ReplayBlockCount();
    // The counter is blanked unless a data file with at least one block is the input.
    if (s.InputSource != TelvarSettings::kDataFile || count <= 0) {
        blockCounter_->setText(QString());
        return;
    }
    // A stale index is clamped: block 15 of a 12-block file becomes 11.
    s.ReplayBlock = qBound(0, s.ReplayBlock, count - 1);
    blockCounter_->setText(BlockPositionText(s.ReplayBlock, count));
    // The block is read and shown only while a text page is visible; on the Signal tab only the
    // counter changes.
    if (s.SelectedTab != CTelvarDoc::kSignalTab && pageWindow_) {
        if (doc_.ReadReplayBlock() != 0) ShowMessage(QStringLiteral("Error Reading Data File"));
        else RefreshPage();
    }
}

bool CTelvarView::ReplayPossible() const
{
    const TelvarSettings& s = doc_.settings;
    return s.InputSource == TelvarSettings::kDataFile && doc_.ReplayBlockCount() > 0 &&
           s.SelectedTab != CTelvarDoc::kSignalTab && pageWindow_;
}

void CTelvarView::StepReplay(int delta)
{
    if (!ReplayPossible()) return;
    TelvarSettings& s = doc_.settings;
    const int count = doc_.ReplayBlockCount();
    // A step past either end clamps the index and returns without reading or redrawing. At block
    // 0, a step of -1 leaves block 0 and the page as they were.
    s.ReplayBlock += delta;
    if (s.ReplayBlock < 0) {
        s.ReplayBlock = 0;
        return;
    }
    if (s.ReplayBlock >= count) {
        s.ReplayBlock = count - 1;
        return;
    }
    // The counter is updated only after a successful read.
    if (doc_.ReadReplayBlock() != 0) {
        ShowMessage(QStringLiteral("Error Reading raw File"));
        return;
    }
    RefreshPage();
    blockCounter_->setText(BlockPositionText(s.ReplayBlock, count));
}

void CTelvarView::ReplayPrevious() { StepReplay(-1); }

void CTelvarView::ReplayNext() { StepReplay(+1); }

void CTelvarView::StepBackward()
{
    // Each step applies only in its own mode: the rate step when RigMode is kManualRateMode, the
    // replay step when ReplayPossible holds. So one key can move both.
    StepManualRate(-1);
    ReplayPrevious();
}

void CTelvarView::StepForward()
{
    StepManualRate(+1);
    ReplayNext();
}

void CTelvarView::ApplyRigOptions()
{
    const TelvarSettings& s = doc_.settings;
    // Outside port-plus-sound-card use, all four rate controls are hidden. Within it, the display
    // and label show only for manual or automatic rate, and the up and down buttons only for
    // manual. Other rate modes leave visibility as it was.
    if ((s.RigMode & TelvarSettings::kRigPortBit) && s.InputSource == TelvarSettings::kSoundCard) {
        const int rateMode = s.RigMode & TelvarSettings::kRateModeMask;
        if (rateMode == TelvarSettings::kManualRate || rateMode == TelvarSettings::kAutomaticRate) {
            const bool manual = rateMode == TelvarSettings::kManualRate;
            rateDisplay_->show();
            dopplerLabel_->show();
            rateUp_->setVisible(manual);
            rateDown_->setVisible(manual);
        }
    } else {
        rateDisplay_->hide();
        dopplerLabel_->hide();
        rateUp_->hide();
        rateDown_->hide();
    }
    // The options reach the library whatever is shown; the manual rate is then reset to zero,
    // which SetManualRate does only in manual mode.
    fnSetRigCtrlOptions(s.ComPort, s.RigMode, s.CenterFrequency, s.UpperSideband, s.SerialParams, s.StepSize);
    SetManualRate(0);
}

void CTelvarView::SetManualRate(int rateHzPerS)
{
    // The whole RigMode is compared here, not its rate-mode bits.
    if (doc_.settings.RigMode != TelvarSettings::kManualRateMode) return;
    // The rate the library returns is kept and shown, not the requested one.
    dopplerRateHzPerS_ = fnSetManualRate(rateHzPerS);
    ShowDopplerRate();
}

void CTelvarView::StepManualRate(int deltaHzPerS)
{
    if (doc_.settings.RigMode != TelvarSettings::kManualRateMode) return;
    // Steps from the rate last returned by the library.
    dopplerRateHzPerS_ = fnSetManualRate(dopplerRateHzPerS_ + deltaHzPerS);
    ShowDopplerRate();
}

// The sign is always shown: 5 gives "+5 Hz/S" and 0 gives "+0 Hz/S".
void CTelvarView::ShowDopplerRate() { rateDisplay_->setText(QString::asprintf("%+d Hz/S", dopplerRateHzPerS_)); }

void CTelvarView::ArrangePageArea(const QRect& client)
{
    // Nothing is arranged before the plot exists.
    if (!plot_) return;
    // QRect's right edge is inclusive: a client 800 wide gives right 796, so the area stops before
    // x 797.
    pageArea_.setRight(client.width() - 3 - 1); // right edge exclusive at w - 3
    // The tab strip sits directly below the page area, as wide as it and as tall as the tab bar.
    tabStripRect_ = QRect(QPoint(pageArea_.left(), pageArea_.bottom() + 1), QSize(pageArea_.width(), tabs_->height()));
    tabs_->setGeometry(tabStripRect_);
    if (doc_.settings.SelectedTab != CTelvarDoc::kSignalTab && pageWindow_) {
        pageWindow_->setGeometry(pageArea_);
        RefreshPage();
    }
    // The plot is cleared and the view repainted after each arrangement.
    plot_->RequestClear();
    update();
}

void CTelvarView::Copy()
{
    if (pageWindow_) pageWindow_->Copy();
}

void CTelvarView::ClearScreens()
{
    // The document's pages are cleared first, then any visible window's text.
    doc_.ClearPages();
    if (pageWindow_) pageWindow_->ClearText();
}
