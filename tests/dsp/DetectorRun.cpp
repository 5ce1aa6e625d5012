/*
 * Renders test signals as whole 2048-sample blocks and drives a detector over them, judging each
 * block it announces against the blocks that were sent. RunDetector installs a listener that sorts
 * every announcement into bad, intact or wrong, starts the detector at 8000 samples/s unless a
 * start callback replaces that, feeds the blocks in order, then clears the listener, which holds
 * references to its locals. ProcessUntilABlockBegins feeds a started detector until BlockState
 * turns nonzero.
 */
#include "DetectorRun.h"

namespace {

constexpr int kBlock = 2048;

} // namespace

std::vector<double> RenderBlocks(const TestSignalSettings& settings, const std::vector<TelemetryBlock>& sent)
{
    return CTestSignal(settings, sent).RenderAll(kBlock);
}

DetectorOutcome RunDetector(Detector& detector, const std::vector<double>& samples,
                            const std::vector<TelemetryBlock>& sent,
                            const std::function<void(size_t block)>& beforeBlock,
                            const std::function<void(const double* block)>& process, const std::function<void()>& start)
{
    DetectorOutcome outcome;
    outcome.found.assign(sent.size(), false);
    std::vector<bool>& found = outcome.found;
    detector.SetBlockListener([&](bool crcGood) {
        if (!crcGood) {
            ++outcome.bad;
            return;
        }
        TelemetryBlock block;
        detector.GetDataBlock(block.data());
        for (size_t i = 0; i < sent.size(); ++i) {
            if (sent[i] == block) {
                // A sent block announced good twice counts once in intact; the repeat is counted
                // nowhere, neither intact nor wrong.
                if (!found[i]) ++outcome.intact;
                found[i] = true;
                return;
            }
        }
        ++outcome.wrong;
    });
    if (start) {
        start();
    } else {
        detector.Start(8000, kBlock);
    }
    // A tail shorter than a whole block is never processed: 5000 samples give blocks at 0 and 2048
    // and leave 904 unread.
    for (size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
        if (beforeBlock) beforeBlock(at / kBlock);
        if (process) {
            process(&samples[at]);
        } else {
            detector.Process(&samples[at]);
        }
    }
    detector.SetBlockListener(nullptr);
    return outcome;
}

size_t ProcessUntilABlockBegins(Detector& detector, const std::vector<double>& samples)
{
    size_t at = 0;
    // The state is checked before each block, so a detector already reading a block returns 0
    // without processing anything.
    while (detector.BlockState() == 0 && at + kBlock <= samples.size()) {
        detector.Process(&samples[at]);
        at += kBlock;
    }
    return at;
}
