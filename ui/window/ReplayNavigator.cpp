/*
 * Moves through the blocks of a replayed data file and keeps the position in the document's
 * settings (ReplayBlock), so it persists between calls. ShowPosition pulls that position into
 * range and loads the block. Step moves it by one, reads the block through the document and has
 * the page area refresh. A failed read becomes an error notice.
 */
#include "ReplayNavigator.h"

#include "TelvarDoc.h"
#include "UserNotices.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Blocks are counted from zero but shown from one: block 4 of 10 reads "Block 5 of 10".
QString BlockPositionText(int block, int count) { return QStringLiteral("Block %1 of %2").arg(block + 1).arg(count); }

} // namespace

CReplayNavigator::CReplayNavigator(CTelvarDoc& document, UserNotices& notices, const Widgets& widgets, Pages pages,
                                   QObject* parent)
    : QObject(parent),
      doc_(document),
      notices_(notices),
      widgets_(widgets),
      pages_(std::move(pages))
{
    connect(widgets_.previous, &QPushButton::clicked, this, &CReplayNavigator::Previous);
    connect(widgets_.next, &QPushButton::clicked, this, &CReplayNavigator::Next);
}

void CReplayNavigator::ShowPosition()
{
    TelvarSettings& s = doc_.Settings();
    const int count = doc_.ReplayBlockCount();
    if (s.InputSource != TelvarSettings::kDataFile || count <= 0) {
        widgets_.counter->setText(QString());
        return;
    }
    // A stored position from a longer file is pulled in and written back: with 10 blocks, a stored
    // 12 becomes 9.
    s.ReplayBlock = qBound(0, s.ReplayBlock, count - 1);
    widgets_.counter->setText(BlockPositionText(s.ReplayBlock, count));
    if (pages_.textPageShown()) {
        // The block is read only while a text page can show it; on the Signal tab only the counter
        // changes.
        if (doc_.ReadReplayBlock() != 0) notices_.ShowError(QStringLiteral("Error Reading Data File"));
        else pages_.refresh();
    }
}

void CReplayNavigator::Previous() { Step(-1); }

void CReplayNavigator::Next() { Step(+1); }

void CReplayNavigator::ShowButtons(bool shown)
{
    widgets_.previous->setVisible(shown);
    widgets_.next->setVisible(shown);
}

void CReplayNavigator::Step(int delta)
{
    TelvarSettings& s = doc_.Settings();
    const int count = doc_.ReplayBlockCount();
    if (s.InputSource != TelvarSettings::kDataFile || count <= 0 || !pages_.textPageShown()) return;
    s.ReplayBlock += delta;
    // At either end the position is put back and nothing is read or redrawn, so the shown block
    // and the counter stay as they were.
    if (s.ReplayBlock < 0) {
        s.ReplayBlock = 0;
        return;
    }
    if (s.ReplayBlock >= count) {
        s.ReplayBlock = count - 1;
        return;
    }
    if (doc_.ReadReplayBlock() != 0) {
        notices_.ShowError(QStringLiteral("Error Reading raw File"));
        return;
    }
    pages_.refresh();
    widgets_.counter->setText(BlockPositionText(s.ReplayBlock, count));
}
