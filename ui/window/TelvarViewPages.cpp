// The page tabs and the page area of the view.
#include "TelvarView.h"

#include "PageWindow.h"
#include "SignalPlot.h"
#include "TelvarDoc.h"

#include <QTabBar>

void CTelvarView::RefreshPage()
{
    if (!pageWindow_) return;
    pageWindow_->SetMailboxLayout(doc_.Settings().SelectedTab == kMailboxTab);
    pageWindow_->ClearText();
    pageWindow_->AppendText(doc_.GetPageText());
}

void CTelvarView::SelectPage(int index)
{
    if (index < 0 || index >= kTabCount) return;
    changingTab_ = true;
    tabs_->setCurrentIndex(index);
    changingTab_ = false;
    doc_.Settings().SelectedTab = index;
    ShowPage(index);
}

void CTelvarView::OnTabChanged(int index)
{
    if (changingTab_ || index < 0) return;
    doc_.Settings().SelectedTab = index;
    ShowPage(index);
}

void CTelvarView::ShowPage(int index)
{
    if (index != kSignalTab) {
        plotSuspended_ = true;
        if (previousTab_ != index) CreatePageWindow();
        RefreshPage();
    } else {
        plotSuspended_ = false;
        if (previousTab_ != kSignalTab) DestroyPageWindow();
    }
    previousTab_ = index;
}

void CTelvarView::CreatePageWindow()
{
    if (pageWindow_) return;
    plotSuspended_ = true;
    pageWindow_ = std::make_unique<CPageWindow>(this);
    pageWindow_->setObjectName(QStringLiteral("pageWindow"));
    pageWindow_->setGeometry(pageArea_);
    const TelvarSettings& s = doc_.Settings();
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
    plotSuspended_ = false;
}

bool CTelvarView::TextPageShown() const { return doc_.Settings().SelectedTab != kSignalTab && pageWindow_; }

void CTelvarView::ArrangePageArea()
{
    // The controls keep their height at the foot of the view; the page area takes
    // the rest, but never less than in the form's own layout.
    const int controlsTop = qMax(formControlsTop_, height() - controls_->height());
    controls_->setGeometry(0, controlsTop, width(), controls_->height());
    pageArea_ = QRect(QPoint(1, 1), QPoint(width() - 3 - 1, controlsTop - 1)); // right edge exclusive at w - 3
    tabs_->setGeometry(pageArea_.left(), 0, pageArea_.width(), tabs_->height());
    if (TextPageShown()) {
        pageWindow_->setGeometry(pageArea_);
        RefreshPage();
    }
    update(); // the plot takes the new area at its next paint, keeping its waterfall
}

void CTelvarView::Copy()
{
    if (pageWindow_) pageWindow_->Copy();
}

void CTelvarView::ClearScreens()
{
    doc_.ClearPages();
    if (pageWindow_) pageWindow_->ClearText();
}
