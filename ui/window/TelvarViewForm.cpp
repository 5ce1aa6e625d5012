// The view's form: the controls below the page area, laid out in dialog units.
#include "TelvarView.h"

#include "DialogUnits.h"
#include "DopplerControls.h"
#include "LibraryCalls.h"
#include "ReplayNavigator.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

namespace {

QLabel* MakeStatic(QWidget* parent, const char* name, const QString& text, int frameStyle)
{
    QLabel* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(frameStyle);
    label->setMargin(0);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text)
{
    QPushButton* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setFocusPolicy(Qt::TabFocus); // a click leaves the keys to the page
    return button;
}

} // namespace

void CTelvarView::BuildForm()
{
    // Builds every control below the page area in dialog units of the view's font, so the form
    // scales with the font; it sets formSize_ and formControlsTop_, which sizeHint, FormWidth and
    // ArrangePageArea read later.
    const DialogUnits form(font());
    formSize_ = form.ToPixels(0, 0, 279, 254).size();

    // The controls sit in a panel of their own that keeps the form's layout under the
    // page area, whatever the height of the view.
    formControlsTop_ = form.YToPixels(195);
    controls_ = new QWidget(this);
    controls_->setObjectName(QStringLiteral("controls"));
    controls_->setGeometry(0, formControlsTop_, formSize_.width(), formSize_.height() - formControlsTop_);
    // Converts a dialog-unit rectangle to pixels and shifts it up by formControlsTop_, because
    // children are placed in the panel's coordinates: the tab strip at row 195 lands at y 0 in the
    // panel.
    const auto place = [&form, this](QWidget* widget, int x, int y, int width, int height) {
        widget->setGeometry(form.ToPixels(x, y, width, height).translated(0, -formControlsTop_));
    };

    tabs_ = new QTabBar(controls_);
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    tabs_->setFocusPolicy(Qt::NoFocus);
    place(tabs_, 4, 195, 271, 14);

    // The indicator is a member rather than a heap widget; it is only reparented into the panel
    // here.
    indicator_.setParent(controls_);
    indicator_.setObjectName(QStringLiteral("statusIndicator"));
    place(&indicator_, 11, 211, 140, 13);

    const int sunken = QFrame::StyledPanel | QFrame::Sunken;
    centreFrequency_ = MakeStatic(controls_, "centreFrequency", QString(), sunken);
    place(centreFrequency_, 156, 210, 28, 8);
    driftRate_ = MakeStatic(controls_, "driftRate", QString(), sunken);
    place(driftRate_, 199, 211, 65, 8);
    // boxes that are empty until a receive starts: say what they will hold
    centreFrequency_->setToolTip(QStringLiteral("Receive centre frequency"));
    driftRate_->setToolTip(QStringLiteral("Measured drift of the signal"));

    afc_ = new QCheckBox(QStringLiteral("AFC on"), controls_);
    afc_->setObjectName(QStringLiteral("afc"));
    afc_->setFocusPolicy(Qt::TabFocus);
    place(afc_, 155, 221, 38, 8);
    // Stores the box's state and passes it to the library as receive mode 1 for AFC on, 0 for off.
    connect(afc_, &QCheckBox::clicked, this, [this](bool on) {
        afcEnabled_ = on;
        Library().setRxMode(afcEnabled_ ? 1 : 0);
    });

    netStatus_ = MakeStatic(controls_, "netStatus", QStringLiteral("Net Status"), QFrame::NoFrame);
    netStatus_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(netStatus_, 137, 232, 58, 8);
    fileStatus_ = MakeStatic(controls_, "fileStatus", QStringLiteral("File Status"), QFrame::NoFrame);
    fileStatus_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(fileStatus_, 137, 242, 65, 8);

    // The four Doppler widgets are created and placed here, then handed to CDopplerControls with
    // the document's settings.
    CDopplerControls::Widgets doppler;
    doppler.down = MakeButton(controls_, "rateDown", QStringLiteral("<-"));
    place(doppler.down, 199, 223, 14, 13);
    doppler.display = MakeStatic(controls_, "rateDisplay", QStringLiteral("0 Hz/S"), QFrame::Box | QFrame::Plain);
    place(doppler.display, 212, 223, 38, 13);
    doppler.up = MakeButton(controls_, "rateUp", QStringLiteral("->"));
    place(doppler.up, 250, 223, 14, 13);
    doppler.caption = MakeStatic(controls_, "dopplerLabel", QStringLiteral("Doppler Correction"), QFrame::NoFrame);
    place(doppler.caption, 199, 237, 66, 8);
    doppler_ = std::make_unique<CDopplerControls>(doc_.Settings(), doppler);

    blockCounter_ = MakeStatic(controls_, "blockCounter", QString(), sunken);
    place(blockCounter_, 47, 225, 82, 8);
    blockCounter_->setToolTip(QStringLiteral("Good blocks / all blocks = percent good; in a replay, the record shown"));

    startStop_ = MakeButton(controls_, "startStop", QString());
    place(startStop_, 4, 225, 39, 27);
    // This must follow place, because the button's size comes from the geometry set there; the
    // icon is 8 pixels smaller in each direction than the button.
    startStop_->setIconSize(startStop_->size() - QSize(8, 8));
    startStop_->setToolTip(QStringLiteral("Start or stop receiving (F12)"));
    // The button starts out showing the start icon, since no receive runs yet.
    ShowStartStopIcon(false);
    connect(startStop_, &QPushButton::clicked, this, &CTelvarView::ToggleReceive);

    CReplayNavigator::Widgets replay;
    replay.previous = MakeButton(controls_, "replayPrevious", QStringLiteral(" < <"));
    place(replay.previous, 47, 234, 18, 17);
    replay.next = MakeButton(controls_, "replayNext", QStringLiteral(" > >"));
    place(replay.next, 112, 234, 18, 17);
    // The replay reuses the block counter, so in a replay it shows the record shown in place of
    // the good and total block counts.
    replay.counter = blockCounter_;
    replay_ = std::make_unique<CReplayNavigator>(
        doc_, notices_, replay, CReplayNavigator::Pages{[this] { return TextPageShown(); }, [this] { RefreshPage(); }});

    pauseResume_ = MakeButton(controls_, "pauseResume", QStringLiteral("Pause/Resume"));
    place(pauseResume_, 56, 238, 67, 13);
    connect(pauseResume_, &QPushButton::clicked, this, &CTelvarView::TogglePause);

    // Tabs are added before currentChanged is connected, so the current-index change that adding
    // the first tab causes does not reach OnTabChanged.
    for (const char* title : kTabTitles) tabs_->addTab(QLatin1String(title));
    connect(tabs_, &QTabBar::currentChanged, this, &CTelvarView::OnTabChanged);
}

QSize CTelvarView::sizeHint() const
{
    // wide enough to show every tab at once with the form's margins; the height is the form's
    const int tabsWidth = tabs_->sizeHint().width() + 2 * DialogUnits(font()).XToPixels(4);
    // The hint is the wider of the form and the strip with its margins. For example, with a
    // 560-pixel form and a strip hint of 600 pixels plus 2 × 6 pixels of margin, the hint width is
    // 612.
    return QSize(qMax(formSize_.width(), tabsWidth), formSize_.height());
}
