#include "HistoryWindow.h"
#include "HistoryRecord.h"
#include "MainFrame.h"
#include "ScriptedCommonDialogs.h"
#include "TelvarDoc.h"
#include "UiTestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QValueAxis>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Generous: the file is read on a thread of its own; this only guards against a hang.
constexpr int kLoadWaitMs = 60000;

constexpr int64_t kFirstRowUtc = 992703600; // 2001-06-16 15:00:00

// A history of `rows` rows of the realistic A block, a minute apart, each block dated
// 20 s before it was received; Main Bat climbs through 50 raw steps and again.
std::string HistoryText(int rows)
{
    std::vector<uint8_t> block = uitest::FixtureBlock('a');
    std::string text = historyrecord::HeaderLine();
    for (int i = 0; i < rows; ++i) {
        const int64_t received = kFirstRowUtc + 60 * i;
        const QByteArray date = QDateTime::fromSecsSinceEpoch(received - 20, Qt::UTC)
                                    .toString(QStringLiteral("yyyy-MM-dd  hh:mm:ss"))
                                    .toLatin1();
        std::copy(date.begin(), date.end(), block.begin() + 36);
        block[267] = uint8_t(150 + i % 50);
        text += historyrecord::RowLine(block.data(), received, std::nan(""));
    }
    return text;
}

void WriteText(const QString& path, const std::string& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
}

QTreeWidgetItem* Channel(QTreeWidget* tree, const QString& name)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->toolTip(0) == name) return *it;
    }
    return nullptr;
}

QStringList TopGroups(QTreeWidget* tree)
{
    QStringList groups;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) groups << tree->topLevelItem(i)->text(0);
    return groups;
}

struct HistoryWindowTest : testing::Test {
    QTemporaryDir dir;
    QString todaysFile = dir.filePath(QStringLiteral("T010616@G4XYZ.csv"));
    bool historyOn = false;
    uitest::ScriptedCommonDialogs dialogs;
    CHistoryWindow window{{[this] { return todaysFile; }, [this] { return historyOn; }}, dialogs};

    bool Loaded()
    {
        return QTest::qWaitFor([this] { return !window.Loading(); }, kLoadWaitMs);
    }
};

} // namespace

TEST_F(HistoryWindowTest, ListsTheChannelsAsThePagesGroupThemAndPlotsTheChosenOnes)
{
    const QString path = dir.filePath(QStringLiteral("season.csv"));
    WriteText(path, HistoryText(300));
    window.OpenFile(path);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(window.StatusText(), "300 rows.");
    EXPECT_EQ(window.windowTitle(), "Telemetry History - season.csv");

    QTreeWidget* tree = window.ChannelTree();
    EXPECT_EQ(TopGroups(tree), QStringList({"Status", "Temperature", "Power"}));
    QTreeWidgetItem* seu = Channel(tree, QStringLiteral("Currents SEU"));
    ASSERT_NE(seu, nullptr);
    EXPECT_EQ(seu->text(0), "SEU") << "listed under the label its page shows";
    EXPECT_EQ(seu->parent()->text(0), "Currents");
    EXPECT_EQ(seu->parent()->parent()->text(0), "Power");
    EXPECT_EQ(window.ChosenChannels(), QStringList({"Main Bat"})) << "something to see at once";

    Channel(tree, QStringLiteral("HP1+X-Y"))->setCheckState(0, Qt::Checked);
    Channel(tree, QStringLiteral("Charger"))->setCheckState(0, Qt::Checked);
    EXPECT_EQ(window.ChosenChannels(), QStringList({"HP1+X-Y", "Charger", "Main Bat"}));
    CHistoryPlot& plot = window.Plot();
    EXPECT_GT(plot.PointsDrawn(), 0);
    EXPECT_LE(plot.PointsDrawn(), 3 * 300 + 6);

    // the readout reads the row nearest the cursor's time as the pages show it
    const QString readout = plot.ReadoutAt(kFirstRowUtc + 60 * 10 - 20 + 25);
    EXPECT_TRUE(readout.startsWith("2001-06-16 15:09:40 UTC")) << readout.toStdString();
    EXPECT_TRUE(readout.contains("Main Bat 23.28 V")) << readout.toStdString(); // byte 160
    EXPECT_TRUE(readout.contains("Charger ON")) << readout.toStdString();       // byte 395 = 0x05
}

TEST_F(HistoryWindowTest, AnotherFileWithOtherColumnsKeepsTheChoiceForLater)
{
    const QString full = dir.filePath(QStringLiteral("full.csv")), few = dir.filePath(QStringLiteral("few.csv"));
    WriteText(full, HistoryText(20));
    WriteText(few, "received_utc,block_utc,orbit,Extra\n2001-06-16T15:00:00Z,,7,1.5\n2001-06-16T15:01:00Z,,8,2\n");
    window.OpenFile(full);
    ASSERT_TRUE(Loaded());
    Channel(window.ChannelTree(), QStringLiteral("I-K-Tx"))->setCheckState(0, Qt::Checked); // the last column
    Channel(window.ChannelTree(), QStringLiteral("orbit"))->setCheckState(0, Qt::Checked);

    window.OpenFile(few);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(TopGroups(window.ChannelTree()), QStringList({"Status", "Other"}));
    EXPECT_EQ(window.ChosenChannels(), QStringList({"orbit"}));
    EXPECT_EQ(window.Plot().PointsDrawn(), 2);
    Channel(window.ChannelTree(), QStringLiteral("Extra"))->setCheckState(0, Qt::Checked);
    EXPECT_EQ(window.Plot().ReadoutAt(992703600).toStdString(), "2001-06-16 15:00:00 UTC   orbit 7   Extra 1.5");

    window.OpenFile(full);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(window.ChosenChannels(), QStringList({"orbit", "Main Bat", "I-K-Tx"}));
}

TEST_F(HistoryWindowTest, FollowsTodaysFileAsTheDocumentWritesIt)
{
    window.FollowToday();
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(window.StatusText(),
              "T010616@G4XYZ.csv does not exist yet. History (CSV) is off: switch it on in Output Settings.");

    uitest::RecordingNotices notices;
    CTelvarDoc doc(&notices);
    doc.SetDateSource([] { return QDate(2001, 6, 16); });
    doc.Settings().TelemPath = dir.path() + QLatin1Char('/');
    doc.Settings().Callsign = QStringLiteral("G4XYZ");
    doc.Settings().LogHistory = historyOn = true;
    const std::vector<uint8_t> block = uitest::FixtureBlock('a');
    doc.TakeBlock(block.data(), true);
    window.Poll();
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(window.StatusText(), "1 rows.");
    for (int i = 0; i < 3; ++i) doc.TakeBlock(block.data(), true);
    window.Poll();
    EXPECT_EQ(window.StatusText(), "4 rows.") << "the rows added since, without reading the file again";
    EXPECT_FALSE(window.Loading());

    // the next day, or another call sign: the document's new file
    todaysFile = dir.filePath(QStringLiteral("T010617@G4XYZ.csv"));
    window.Poll();
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(window.StatusText(), "T010617@G4XYZ.csv does not exist yet. History (CSV) is on: the first good A "
                                   "block received today makes it.");
}

TEST_F(HistoryWindowTest, AMissingFileNamesNoDayAndALongPathIsCutInTheMiddle)
{
    todaysFile = dir.filePath(QStringLiteral("a-folder-with-a-long-name/and-another-one-below-it/T010616@G4XYZ.csv"));
    window.resize(1000, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.FollowToday();
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(window.Plot().TimeAxisTitle(), "Time (UTC)") << "not 1970-01-01";
    EXPECT_TRUE(window.Plot().TimeLabels().isEmpty());
    const QString shown = window.FileText();
    EXPECT_TRUE(shown.startsWith("Today: ")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("T010616@G4XYZ.csv")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << "the folder cut: " << shown.toStdString();
}

TEST_F(HistoryWindowTest, AChannelKeepsItsColourTicksAreRoundAndTheReadoutFollowsTheView)
{
    const QString path = dir.filePath(QStringLiteral("day.csv"));
    WriteText(path, HistoryText(300));
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.OpenFile(path);
    ASSERT_TRUE(Loaded());
    CHistoryPlot& plot = window.Plot();
    const QColor mainBat = plot.ChannelColour(QStringLiteral("Main Bat"));
    ASSERT_TRUE(mainBat.isValid());
    Channel(window.ChannelTree(), QStringLiteral("HP1+X-Y"))->setCheckState(0, Qt::Checked);
    const QColor hp1 = plot.ChannelColour(QStringLiteral("HP1+X-Y"));
    EXPECT_NE(hp1, mainBat);
    Channel(window.ChannelTree(), QStringLiteral("Main Bat"))->setCheckState(0, Qt::Unchecked);
    Channel(window.ChannelTree(), QStringLiteral("Charger"))->setCheckState(0, Qt::Checked);
    Channel(window.ChannelTree(), QStringLiteral("Main Bat"))->setCheckState(0, Qt::Checked);
    EXPECT_EQ(plot.ChannelColour(QStringLiteral("Main Bat")), mainBat);
    EXPECT_EQ(plot.ChannelColour(QStringLiteral("HP1+X-Y")), hp1);

    // each value axis ticks at round numbers
    for (size_t i = 0; i < plot.Channels().size(); ++i) {
        const QValueAxis* axis = plot.ValueAxis(i);
        ASSERT_NE(axis, nullptr);
        const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 ||
                    std::fabs(mantissa - 2.5) < 1e-6 || std::fabs(mantissa - 5) < 1e-6)
            << plot.Channels()[i].name.toStdString() << ": step " << step;
        EXPECT_NEAR(axis->min() / step, std::round(axis->min() / step), 1e-6);
    }

    // no time label so near the right end that it would be cut there
    const double width = plot.chart()->plotArea().width();
    const double secondsPerPixel = (plot.VisibleTo() - plot.VisibleFrom()) / width;
    ASSERT_FALSE(plot.TimeTicks().empty());
    for (const double tick : plot.TimeTicks()) EXPECT_GE((plot.VisibleTo() - tick) / secondsPerPixel, 50.0);

    // the readout under a cursor that stays put follows a zoom, a pan or Show All
    const QPoint middle = plot.viewport()->rect().center();
    QTest::mouseMove(plot.viewport(), middle);
    const QString before = window.ReadoutText();
    ASSERT_TRUE(before.startsWith("2001-06-16")) << before.toStdString();
    plot.SetVisibleRange(kFirstRowUtc, kFirstRowUtc + 3600);
    EXPECT_NE(window.ReadoutText(), before);
    EXPECT_EQ(window.ReadoutText(), plot.ReadoutAt(plot.TimeAt(middle.x())));
    plot.ShowAll();
    EXPECT_EQ(window.ReadoutText(), before);
}

TEST_F(HistoryWindowTest, AForeignOrDamagedFileIsNamedWithItsLineAndTheRowsBeforeItStay)
{
    const QString damaged = dir.filePath(QStringLiteral("damaged.csv"));
    std::string text = HistoryText(3);
    text += "2001-06-16T15:10:00Z,,12,34\n"; // cut short
    WriteText(damaged, text + HistoryText(2).substr(historyrecord::HeaderLine().size()));
    window.OpenFile(damaged);
    ASSERT_TRUE(Loaded());
    const QString expected =
        damaged + ": line 5: 4 fields where the header has " + QString::number(historyrecord::ColumnNames().size());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0], expected);
    EXPECT_TRUE(window.StatusText().startsWith("3 rows shown. damaged.csv: line 5:"))
        << window.StatusText().toStdString();
    EXPECT_GT(window.Plot().PointsDrawn(), 0);

    const QString foreign = dir.filePath(QStringLiteral("a.raw"));
    WriteText(foreign, std::string(1024, '\x41'));
    window.OpenFile(foreign);
    ASSERT_TRUE(Loaded());
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_TRUE(dialogs.messages[1].startsWith(foreign + ": line 1: not a telemetry history"))
        << dialogs.messages[1].toStdString();
    EXPECT_EQ(window.Plot().PointsDrawn(), 0);

    window.Poll(); // a damaged file is not read again until it changes
    EXPECT_FALSE(window.Loading());
    EXPECT_EQ(dialogs.messages.size(), 2);
}

TEST_F(HistoryWindowTest, TheMouseZoomsPansAndShowsAllAgain)
{
    const QString path = dir.filePath(QStringLiteral("day.csv"));
    WriteText(path, HistoryText(600));
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.OpenFile(path);
    ASSERT_TRUE(Loaded());
    CHistoryPlot& plot = window.Plot();
    const double from = plot.VisibleFrom(), to = plot.VisibleTo();
    EXPECT_LT(from, kFirstRowUtc - 20.0);
    EXPECT_GT(to, kFirstRowUtc - 20.0 + 599 * 60);

    const QPoint middle = plot.viewport()->rect().center();
    const double timeAtMiddle = plot.TimeAt(middle.x());
    const auto share = [&plot](double time) {
        return (time - plot.VisibleFrom()) / (plot.VisibleTo() - plot.VisibleFrom());
    };
    const double shareAtMiddle = share(timeAtMiddle);
    QWheelEvent wheel(middle, plot.viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot.viewport(), &wheel);
    EXPECT_NEAR(plot.VisibleTo() - plot.VisibleFrom(), (to - from) / 1.25, 1.0);
    EXPECT_NEAR(share(timeAtMiddle), shareAtMiddle, 1e-9) << "the time under the cursor stays where it is";

    const double spanBefore = plot.VisibleTo() - plot.VisibleFrom();
    QTest::mousePress(plot.viewport(), Qt::RightButton, {}, middle);
    QTest::mouseMove(plot.viewport(), middle + QPoint(100, 0));
    QTest::mouseRelease(plot.viewport(), Qt::RightButton, {}, middle + QPoint(100, 0));
    EXPECT_LT(plot.TimeAt(middle.x() + 100), timeAtMiddle + 60) << "dragged to the right: earlier times come in";
    EXPECT_NEAR(plot.VisibleTo() - plot.VisibleFrom(), spanBefore, 1.0);

    const double bandFrom = plot.TimeAt(middle.x() - 50), bandTo = plot.TimeAt(middle.x() + 50);
    QTest::mousePress(plot.viewport(), Qt::LeftButton, {}, middle - QPoint(50, 0));
    QTest::mouseMove(plot.viewport(), middle + QPoint(50, 0));
    QTest::mouseRelease(plot.viewport(), Qt::LeftButton, {}, middle + QPoint(50, 0));
    EXPECT_NEAR(plot.VisibleFrom(), bandFrom, 1.0);
    EXPECT_NEAR(plot.VisibleTo(), bandTo, 1.0);

    QTest::mouseDClick(plot.viewport(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(plot.VisibleFrom(), from);
    EXPECT_EQ(plot.VisibleTo(), to);
}

TEST_F(HistoryWindowTest, ExportsTheViewAsAPngImage)
{
    const QString path = dir.filePath(QStringLiteral("day.csv"));
    WriteText(path, HistoryText(50));
    window.resize(900, 500);
    window.show();
    window.OpenFile(path);
    ASSERT_TRUE(Loaded());
    const QString png = dir.filePath(QStringLiteral("plot.png"));
    dialogs.files = {png, dir.filePath(QStringLiteral("missing/plot.png"))};
    window.ExportPng();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].kind, CommonDialogs::FileRequest::Kind::SaveAs);
    EXPECT_EQ(dialogs.fileRequests[0].initialFile, dir.filePath(QStringLiteral("day.png")));
    const QImage image(png);
    EXPECT_EQ(image.size(), window.Plot().size() * window.Plot().devicePixelRatio());

    window.ExportPng();
    EXPECT_EQ(dialogs.messages,
              QStringList({"Cannot write " + dir.filePath(QStringLiteral("missing/plot.png")) + "."}));
}

TEST(HistoryMenu, ViewHistoryOpensOneWindowOnTheDocumentsFileOfToday)
{
    uitest::TempStore store;
    uitest::RecordingNotices notices;
    CTelvarDoc doc(&notices);
    doc.Settings().InputSource = TelvarSettings::kDataFile;
    doc.Settings().TelemPath = store.Folder() + QLatin1Char('/');
    doc.Settings().Callsign = QStringLiteral("G4XYZ");
    doc.SetDateSource([] { return QDate(2001, 6, 16); });
    CMainFrame frame(doc, store.Store(), notices);
    frame.InitialUpdateAndShow();

    frame.OnHistory();
    CHistoryWindow* window = frame.HistoryWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([window] { return !window->Loading(); }, kLoadWaitMs));
    EXPECT_TRUE(window->StatusText().startsWith("T010616@G4XYZ.csv does not exist yet."))
        << window->StatusText().toStdString();
    frame.OnHistory();
    EXPECT_EQ(frame.HistoryWindow(), window) << "the same window, raised";
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&frame] { return frame.HistoryWindow() == nullptr; }, kLoadWaitMs))
        << "closed is gone";
}
