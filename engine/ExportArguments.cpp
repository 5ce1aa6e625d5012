#include "ExportArguments.h"

#include "moravel.h"

namespace {

// The program stores with this bit that a port was chosen; it means nothing here.
constexpr int kPortChosenFlag = 0x80;

} // namespace

RateSettings ReadRateSettings(int mode, int centreHz, int upperSideband, int stepHz)
{
    RateSettings settings;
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
    settings.upperSideband = upperSideband != 0;
    settings.stepHz = stepHz;
    return settings;
}

SerialRigSettings ReadSerialRig(int port, int serialSettings, const SerialRigSettings& previous)
{
    SerialRigSettings rig = previous;
    rig.port = port;
    rig.method =
        mvSerialSetting(serialSettings, MV_SERIAL_METHOD) == 1 ? RigMethod::kCommandStrings : RigMethod::kPulses;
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
    rig.line.stopBits = 2;
    return rig;
}

bool ReadCatRig(int model, const char* port, int serialSpeed, CatRigSettings* rig)
{
    if (model < 1 || serialSpeed < 0) return false;
    const std::string portText = port ? port : "";
    if (portText.size() > CatRigSettings::kMaxPortLength) return false;
    rig->model = model;
    rig->port = portText;
    rig->serialSpeed = serialSpeed;
    return true;
}
