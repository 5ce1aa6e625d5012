/*
 * Turns the raw integers and C structs that the exported calls receive into the engine's settings
 * types. The rate and serial readers always succeed; the serial reader starts from the previous
 * settings, so unknown values keep what was there. The CAT and IQ readers return false on bad
 * input, and the IQ reader also gives a sentence naming the problem.
 */
#include "ExportArguments.h"

#include "moravel.h"

#include <cmath>

namespace {

// The program stores with this bit that a port was chosen; it means nothing here.
constexpr int kPortChosenFlag = 0x80;

} // namespace

RateSettings ReadRateSettings(int mode, int centreHz, int upperSideband, int stepHz)
{
    RateSettings settings;
    // The flag bit is masked off first: 0x81 reads as 1, automatic, and any value other than 0 or
    // 1 gives kNone.
    switch (mode & ~kPortChosenFlag) {
    case 0:
        settings.mode = RateMode::kManual;
        break;
    case 1:
        settings.mode = RateMode::kAutomatic;
        break;
    default:
        settings.mode = RateMode::kNone;
        break;
    }
    settings.centreHz = centreHz;
    // Any nonzero value means the upper sideband.
    settings.upperSideband = upperSideband != 0;
    settings.stepHz = stepHz;
    return settings;
}

SerialRigSettings ReadSerialRig(int port, int serialSettings, const SerialRigSettings& previous)
{
    // Starting from previous means a bit rate, parity or data width that the packed value leaves
    // unknown keeps its earlier setting.
    SerialRigSettings rig = previous;
    rig.port = port;
    rig.method =
        mvSerialSetting(serialSettings, MV_SERIAL_METHOD) == 1 ? RigMethod::kCommandStrings : RigMethod::kPulses;
    // A zero from mvSerialBitRate leaves the previous baud rate in place.
    if (const int baud = mvSerialBitRate(mvSerialSetting(serialSettings, MV_SERIAL_BIT_RATE))) rig.line.baudRate = baud;
    switch (mvSerialSetting(serialSettings, MV_SERIAL_PARITY)) {
    case 0:
        rig.line.parity = SerialParity::None;
        break;
    case 1:
        rig.line.parity = SerialParity::Even;
        break;
    case 2:
        rig.line.parity = SerialParity::Odd;
        break;
    default:
        break;
    }
    switch (mvSerialSetting(serialSettings, MV_SERIAL_DATA_BITS)) {
    case 0:
        rig.line.dataBits = 7;
        break;
    case 1:
        rig.line.dataBits = 8;
        break;
    default:
        break;
    }
    // Two stop bits are set whatever previous held.
    rig.line.stopBits = 2;
    return rig;
}

bool ReadCatRig(int model, const char* port, int serialSpeed, CatRigSettings* rig)
{
    // A speed of 0 is accepted; a model below 1 or a negative speed is refused.
    if (model < 1 || serialSpeed < 0) return false;
    // A null port is read as an empty string.
    const std::string portText = port ? port : "";
    // Every refusal happens before rig is written, so a refused call leaves it unchanged.
    if (portText.size() > CatRigSettings::kMaxPortLength) return false;
    rig->model = model;
    rig->port = portText;
    rig->serialSpeed = serialSpeed;
    return true;
}

bool ReadIqSettings(const MvIqSettings* settings, IqSourceSettings* sdr, std::string* problem)
{
    // Stores the reason and returns false, so that each check fits on one line.
    const auto refuse = [problem](const char* what) {
        *problem = what;
        return false;
    };
    if (!settings) return refuse("no settings");
    // The caller's struct must have exactly this size.
    if (settings->size != static_cast<int>(sizeof(MvIqSettings))) return refuse("settings of another size");
    switch (settings->kind) {
    case MV_IQ_FILE:
        // From here on a refusal leaves sdr with the fields already written.
        sdr->kind = IqSourceSettings::Kind::kFile;
        break;
    case MV_IQ_RTL_TCP:
        sdr->kind = IqSourceSettings::Kind::kRtlTcp;
        break;
    case MV_IQ_SOAPY:
        sdr->kind = IqSourceSettings::Kind::kSoapy;
        break;
    default:
        return refuse("no such kind of SDR input");
    }
    if (!settings->source || !*settings->source) return refuse("no recording, server or device named");
    sdr->source = settings->source;
    switch (settings->format) {
    case MV_IQ_SIGMF:
        // A SigMF recording sets no sample layout here.
        sdr->format.reset();
        break;
    case MV_IQ_CU8:
        sdr->format = IqFormat::kCu8;
        break;
    case MV_IQ_CS8:
        sdr->format = IqFormat::kCs8;
        break;
    case MV_IQ_CS16:
        sdr->format = IqFormat::kCs16;
        break;
    case MV_IQ_CF32:
        sdr->format = IqFormat::kCf32;
        break;
    default:
        return refuse("no such sample layout");
    }
    // All five values are checked for NaN and infinity, the gain included even when automatic gain
    // makes it unused.
    const double numbers[] = {settings->sampleRate, settings->centreHz, settings->offsetHz, settings->searchHz,
                              settings->gainDb};
    for (double n : numbers) {
        if (!std::isfinite(n)) return refuse("a rate, frequency or gain that is no number");
    }
    // The offset and the gain may be negative; only these three may not.
    if (settings->sampleRate < 0.0 || settings->centreHz < 0.0 || settings->searchHz < 0.0) {
        return refuse("a negative rate, centre frequency or search width");
    }
    sdr->sampleRateHz = settings->sampleRate;
    // A centre of 0 means no centre is given, so the optional is cleared.
    if (settings->centreHz > 0.0) {
        sdr->centreHz = settings->centreHz;
    } else {
        sdr->centreHz.reset();
    }
    if (settings->automaticGain) {
        sdr->gainDb.reset();
    } else {
        sdr->gainDb = settings->gainDb;
    }
    // The correction is checked only after the rate, centre and gain have been written.
    if (settings->correction != MV_IQ_CORRECT_SDR && settings->correction != MV_IQ_CORRECT_RIG) {
        return refuse("no such place for the correction");
    }
    sdr->tuning.offsetHz = settings->offsetHz;
    sdr->tuning.searchHalfWidthHz = settings->searchHz;
    // Only MV_IQ_CORRECT_SDR sends corrections to the tuner; MV_IQ_CORRECT_RIG gives false.
    sdr->tuning.correctionsToTuner = settings->correction == MV_IQ_CORRECT_SDR;
    return true;
}
