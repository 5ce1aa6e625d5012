/*
 * Shows a history CSV in a window with a tree of its columns beside a CHistoryPlot. The file is
 * either one the user chose or today's file, followed as it grows. CHistoryFollower reads the file
 * and signals tableReplaced or rowsAdded; a timer calls Poll every kPollMs to let it read on and
 * to switch to a new name for today. The checked tree items become the plot's channels. The set of
 * chosen names in chosen_ outlives each file, so a choice returns when a later file has that
 * column. Status and file labels are refreshed after each step.
 */
#include "HistoryWindow.h"

#include "CommonDialogs.h"
#include "HistoryFollower.h"
#include "HistoryRecord.h"
#include "PageMeasurements.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Put into an empty choice when a table arrives, so a first file shows a line at once.
const char* const kFirstChannel = "Main Bat"; // shown when nothing is chosen yet

// Channel items hold their table column and raw column name. Group items hold neither, which is
// how the tree walk tells them apart.
enum ItemRole { kColumnRole = Qt::UserRole, kNameRole };

// Where a column of the history belongs in the list, and how its values read.
struct ColumnInfo {
    QString page;
    QString section;
    QString label;
    HistoryChannel channel;
};

// The columns this program writes, by name.
const QHash<QString, ColumnInfo>& KnownColumns()
{
    // Built once, on the first call. It is keyed by column name while showing each field's label,
    // and a later insert under the same name replaces an earlier one.
    static const QHash<QString, ColumnInfo> known = [] {
        QHash<QString, ColumnInfo> columns;
        for (const char* name : {historyrecord::kOrbitColumn, historyrecord::kMaColumn}) {
            ColumnInfo info;
            info.page = QStringLiteral("Status");
            info.label = QString::fromLatin1(name);
            info.channel.decimals = 0;
            columns.insert(info.label, info);
        }
        ColumnInfo quality; // the detector's measure of each block, beside the block's own status
        quality.page = QStringLiteral("Status");
        quality.label = QString::fromLatin1(historyrecord::kEbN0Column);
        quality.channel.decimals = 1;
        columns.insert(quality.label, quality);
        for (const MeasurementColumn& column : MeasurementColumns()) {
            const MeasuredField& field = *column.field;
            ColumnInfo info;
            info.page = QString::fromLatin1(column.page->name);
            info.section = QString::fromLatin1(column.page->SectionOf(field).name);
            info.label = QString::fromLatin1(field.label);
            info.channel.unit = QString::fromUtf8(field.unit);
            info.channel.decimals = field.Decimals();
            if (field.style == FieldStyle::State) {
                // A state field has four texts when it is read from two bits, otherwise two;
                // entries are trimmed so they read cleanly in the readout.
                const int count = field.rule.kind == FieldRule::Kind::TwoBits ? 4 : 2;
                for (int i = 0; i < count; ++i)
                    info.channel.states << QString::fromLatin1(field.stateTexts[i]).trimmed();
            }
            columns.insert(QString::fromStdString(column.name), info);
        }
        return columns;
    }();
    return known;
}

} // namespace

CHistoryWindow::CHistoryWindow(Today today, CommonDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      today_(std::move(today)),
      dialogs_(dialogs),
      follower_(new CHistoryFollower(this))
{
    setObjectName(QStringLiteral("historyWindow"));
    BuildControls();
    connect(follower_, &CHistoryFollower::tableReplaced, this, &CHistoryWindow::TableReplaced);
    connect(follower_, &CHistoryFollower::rowsAdded, this, &CHistoryWindow::RowsAdded);
    // Polling starts with the window, and each tick goes through Poll.
    pollTimer_ = new QTimer(this);
    connect(pollTimer_, &QTimer::timeout, this, &CHistoryWindow::Poll);
    pollTimer_->start(kPollMs);
}

CHistoryWindow::~CHistoryWindow() = default;

void CHistoryWindow::BuildControls()
{
    setWindowTitle(QStringLiteral("Telemetry History"));
    resize(1100, 640);

    fileButton_ = new QPushButton(QStringLiteral("File..."), this);
    fileButton_->setToolTip(QStringLiteral("Show a history file of another day, or one telvar-decode wrote"));
    connect(fileButton_, &QPushButton::clicked, this, &CHistoryWindow::ChooseFile);
    todayButton_ = new QPushButton(QStringLiteral("Today"), this);
    todayButton_->setToolTip(QStringLiteral("Show today's history file as it grows"));
    connect(todayButton_, &QPushButton::clicked, this, &CHistoryWindow::FollowToday);
    fileLabel_ = new QLabel(this);
    fileLabel_->setObjectName(QStringLiteral("historyFile"));
    fileLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The Ignored policy stops a long path from widening the window; ShowFileText elides it to the
    // width it gets.
    fileLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    timeKind_ = new QComboBox(this);
    timeKind_->addItems({QStringLiteral("Block's own time"), QStringLiteral("Time received")});
    timeKind_->setToolTip(QStringLiteral("The time each row is drawn at; a block without a date of its own is drawn "
                                         "at the time it was received"));
    // Index 1 is "Time received"; any other index means the block's own time.
    connect(timeKind_, &QComboBox::currentIndexChanged, this, [this](int index) {
        plot_->SetTimeKind(index == 1 ? CHistoryPlot::TimeKind::Received : CHistoryPlot::TimeKind::Block);
    });
    axes_ = new QComboBox(this);
    axes_->addItems({QStringLiteral("An axis per channel"), QStringLiteral("Normalised")});
    connect(axes_, &QComboBox::currentIndexChanged, this, [this](int index) { plot_->SetNormalised(index == 1); });
    showAllButton_ = new QPushButton(QStringLiteral("Show All"), this);
    showAllButton_->setToolTip(QStringLiteral("The whole file (or double-click the plot)"));
    exportButton_ = new QPushButton(QStringLiteral("Export PNG..."), this);
    connect(exportButton_, &QPushButton::clicked, this, &CHistoryWindow::ExportPng);

    auto* bar = new QHBoxLayout;
    bar->addWidget(fileButton_);
    bar->addWidget(todayButton_);
    bar->addWidget(fileLabel_, 1);
    fileLabel_->setMinimumWidth(fileLabel_->fontMetrics().averageCharWidth() * 24);
    bar->addWidget(new QLabel(QStringLiteral("Time:"), this));
    bar->addWidget(timeKind_);
    bar->addWidget(new QLabel(QStringLiteral("Axes:"), this));
    bar->addWidget(axes_);
    bar->addWidget(showAllButton_);
    bar->addWidget(exportButton_);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("channels"));
    tree_->setHeaderLabel(QStringLiteral("Channels"));
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // fillingTree_ suppresses the itemChanged signal raised by each setCheckState while
    // FillChannelTree builds the tree.
    connect(tree_, &QTreeWidget::itemChanged, this, [this] {
        if (!fillingTree_) TakeChosenChannels();
    });

    plot_ = new CHistoryPlot(this);
    plot_->setObjectName(QStringLiteral("historyPlot"));
    connect(showAllButton_, &QPushButton::clicked, plot_, &CHistoryPlot::ShowAll);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(tree_);
    splitter->addWidget(plot_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 840});

    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("readout"));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // away from the lines the readout tells how to move about them
    const QString hint = QStringLiteral("Wheel, or drag with the left button: zoom. Drag with the right or middle "
                                        "button: pan. Double-click: show all.");
    readout_->setText(hint);
    connect(plot_, &CHistoryPlot::readoutChanged, readout_,
            [this, hint](const QString& text) { readout_->setText(text.isEmpty() ? hint : text); });
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("historyStatus"));
    status_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);
    layout->addWidget(readout_);
    layout->addWidget(status_);
}

void CHistoryWindow::FollowToday()
{
    followingToday_ = true;
    // Failures reading today's file are not raised as dialogs; they show only in the status line.
    reportNextFailure_ = false;
    follower_->Open(today_.file());
    ShowStatus();
}

void CHistoryWindow::OpenFile(const QString& path)
{
    followingToday_ = false;
    // A file the user chose reports a failure to read it once, in a dialog.
    reportNextFailure_ = true;
    follower_->Open(path);
    ShowStatus();
}

void CHistoryWindow::ChooseFile()
{
    const CommonDialogs::FileRequest request{
        CommonDialogs::FileRequest::Kind::OpenExisting, QStringLiteral("Open Telemetry History"),
        QStringLiteral("Telemetry History (*.csv);;All Files (*)"), QString(), follower_->Path()};
    // The dialog opens at the file shown now; a cancelled dialog changes nothing.
    if (const auto chosen = dialogs_.ChooseFile(this, request)) OpenFile(*chosen);
}

void CHistoryWindow::ExportPng()
{
    const QFileInfo file(follower_->Path());
    // Suggests the history's folder and base name with .png, so "/logs/hist.csv" suggests
    // "/logs/hist.png".
    const QString initial = file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".png");
    const CommonDialogs::FileRequest request{CommonDialogs::FileRequest::Kind::SaveAs,
                                             QStringLiteral("Export the Plot as PNG"),
                                             QStringLiteral("PNG Images (*.png)"), QStringLiteral("png"), initial};
    const auto chosen = dialogs_.ChooseFile(this, request);
    if (chosen && !plot_->SavePng(*chosen)) dialogs_.ShowMessage(this, QStringLiteral("Cannot write %1.").arg(*chosen));
}

void CHistoryWindow::Poll()
{
    // today's name changes at midnight, with the call sign, or when a file with other
    // columns sends the rows to a numbered name
    if (followingToday_ && !follower_->Loading() && today_.file() != follower_->Path()) {
        follower_->Open(today_.file());
        ShowStatus();
        return;
    }
    follower_->Poll();
    ShowStatus();
}

bool CHistoryWindow::Loading() const { return follower_->Loading(); }

void CHistoryWindow::TableReplaced()
{
    const HistoryTable& table = follower_->Table();
    // kFirstChannel goes in only when nothing is chosen, so choices carried over from a previous
    // file stand.
    if (chosen_.isEmpty()) chosen_.insert(QString::fromLatin1(kFirstChannel));
    // Given first so the plot drops channels whose columns belonged to the previous table, before
    // the tree is refilled.
    plot_->SetTable(&table);
    FillChannelTree();
    TakeChosenChannels();
    ShowStatus();
    if (table.Failed() && reportNextFailure_) {
        dialogs_.ShowMessage(this,
                             QStringLiteral("%1: %2").arg(follower_->Path(), QString::fromStdString(table.Error())));
    }
    // Cleared after every replacement, so only the first table read after OpenFile can raise the
    // dialog.
    reportNextFailure_ = false;
}

void CHistoryWindow::RowsAdded()
{
    // An empty tree means the table had no header until now.
    if (tree_->topLevelItemCount() == 0) {
        // the header came with these rows
        FillChannelTree();
        TakeChosenChannels();
    }
    plot_->TableGrew();
    ShowStatus();
}

// Finds or makes the top-level item named after the page, then under it the section item. An empty
// section returns the page item itself.
QTreeWidgetItem* CHistoryWindow::GroupItem(const QString& page, const QString& section)
{
    QTreeWidgetItem* pageItem = nullptr;
    for (int i = 0; i < tree_->topLevelItemCount() && !pageItem; ++i) {
        if (tree_->topLevelItem(i)->text(0) == page) pageItem = tree_->topLevelItem(i);
    }
    if (!pageItem) pageItem = new QTreeWidgetItem(tree_, {page});
    if (section.isEmpty()) return pageItem;
    for (int i = 0; i < pageItem->childCount(); ++i) {
        if (pageItem->child(i)->text(0) == section) return pageItem->child(i);
    }
    return new QTreeWidgetItem(pageItem, {section});
}

void CHistoryWindow::FillChannelTree()
{
    fillingTree_ = true;
    tree_->clear();
    const std::vector<std::string>& columns = follower_->Table().Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        const QString name = QString::fromStdString(columns[i]);
        const auto known = KnownColumns().constFind(name);
        // Columns not among those the program writes go under "Other", labelled by their raw name.
        QTreeWidgetItem* group = known != KnownColumns().constEnd() ? GroupItem(known->page, known->section)
                                                                    : GroupItem(QStringLiteral("Other"), QString());
        auto* item = new QTreeWidgetItem(group, {known != KnownColumns().constEnd() ? known->label : name});
        item->setData(0, kColumnRole, int(i));
        item->setData(0, kNameRole, name);
        item->setToolTip(0, name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, chosen_.contains(name) ? Qt::Checked : Qt::Unchecked);
        // Opens the group holding a chosen channel; when that group is a section, the loop below
        // would not open it.
        if (chosen_.contains(name)) tree_->expandItem(group);
    }
    // the pages' groups open, so the channels are one click away
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) tree_->expandItem(tree_->topLevelItem(i));
    fillingTree_ = false;
}

void CHistoryWindow::TakeChosenChannels()
{
    std::vector<HistoryChannel> channels;
    // a choice this file lacks is kept for the next file
    QSet<QString> chosen = chosen_;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (!item->data(0, kColumnRole).isValid()) continue;
        const QString name = item->data(0, kNameRole).toString();
        chosen.remove(name);
        if (item->checkState(0) != Qt::Checked) continue;
        const auto known = KnownColumns().constFind(name);
        // A known column brings its unit, decimals and states; column and name always come from
        // the item. Channels follow the tree's order, which sets their axis sides and the order
        // colours are first given out.
        HistoryChannel channel = known != KnownColumns().constEnd() ? known->channel : HistoryChannel();
        channel.column = item->data(0, kColumnRole).toInt();
        channel.name = name;
        channels.push_back(channel);
        chosen.insert(name);
    }
    chosen_ = chosen;
    plot_->SetChannels(channels);
}

void CHistoryWindow::SetChosenChannels(const QStringList& names)
{
    // The tree is rebuilt so its checks show the new names before they are taken.
    chosen_ = QSet<QString>(names.begin(), names.end());
    FillChannelTree();
    TakeChosenChannels();
}

QStringList CHistoryWindow::ChosenChannels() const
{
    QStringList names;
    // Read from the plot, so names chosen but missing from this file are not listed.
    for (const HistoryChannel& channel : plot_->Channels()) names << channel.name;
    return names;
}

void CHistoryWindow::ShowStatus()
{
    const QString path = follower_->Path();
    const QString name = QFileInfo(path).fileName();
    fileText_ = followingToday_ ? QStringLiteral("Today: %1").arg(path) : path;
    ShowFileText();
    fileLabel_->setToolTip(path);
    setWindowTitle(name.isEmpty() ? QStringLiteral("Telemetry History")
                                  : QStringLiteral("Telemetry History - %1").arg(name));

    const HistoryTable& table = follower_->Table();
    QString text;
    // Checked in this order: a load in progress, then a file not yet made, a failed read with its
    // error, a file with no header, and otherwise the row count.
    if (follower_->Loading()) {
        text = QStringLiteral("Reading %1 ...").arg(name);
    } else if (!follower_->FileExists()) {
        text = QStringLiteral("%1 does not exist yet.").arg(name);
        // A missing file of today's is explained by whether history output is switched on.
        if (followingToday_ && !today_.historyOn())
            text += QStringLiteral(" History (CSV) is off: switch it on in Output Settings.");
        else if (followingToday_)
            text += QStringLiteral(" History (CSV) is on: the first good A block received today makes it.");
    } else if (table.Failed()) {
        text = QStringLiteral("%1 rows shown. %2: %3")
                   .arg(table.RowCount())
                   .arg(name, QString::fromStdString(table.Error()));
    } else if (!table.HasHeader()) {
        text = QStringLiteral("%1 is empty.").arg(name);
    } else {
        text = QStringLiteral("%1 rows.").arg(table.RowCount());
        if (follower_->UnfinishedBytes() > 0) text += QStringLiteral(" The last line has no line end yet.");
    }
    status_->setText(text);
}

void CHistoryWindow::ShowFileText()
{
    // a long folder is shortened in the middle, and the file's name stays whole
    const QFontMetrics metrics = fileLabel_->fontMetrics();
    const int width = fileLabel_->width();
    if (metrics.horizontalAdvance(fileText_) <= width) {
        fileLabel_->setText(fileText_);
        return;
    }
    const QString path = follower_->Path();
    const QString name = QFileInfo(path).fileName();
    // fileText_ ends with the path, so the length difference gives the "Today: " prefix, or
    // nothing.
    const QString lead = fileText_.left(fileText_.size() - path.size()); // "Today: " or nothing
    const QString folder = path.left(path.size() - name.size());
    // Room can be negative when the prefix and name alone fill the label; it is clamped to zero,
    // leaving the folder as an ellipsis.
    const int room = width - metrics.horizontalAdvance(lead) - metrics.horizontalAdvance(name);
    fileLabel_->setText(lead + metrics.elidedText(folder, Qt::ElideMiddle, std::max(0, room)) + name);
}

void CHistoryWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The label's width decides how much of the folder fits, so the text is elided again.
    ShowFileText();
}

// These return the labels' text exactly as shown on screen.
QString CHistoryWindow::StatusText() const { return status_->text(); }

QString CHistoryWindow::FileText() const { return fileLabel_->text(); }

QString CHistoryWindow::ReadoutText() const { return readout_->text(); }
