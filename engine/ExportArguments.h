#pragma once

#include "CatRig.h"
#include "IqSource.h"
#include "RigController.h"
#include "moravel.h"

#include <string>

// The exports' packed and flagged arguments as the typed values of the engine.

// fnSetRigCtrlOptions' and fnSetHamlibRig's mode, centre, sideband and step.
RateSettings ReadRateSettings(int mode, int centreHz, int upperSideband, int stepHz);

// fnSetRigCtrlOptions' port and packed serial settings. A choice outside its range
// leaves that setting as it was in `previous`.
SerialRigSettings ReadSerialRig(int port, int serialSettings, const SerialRigSettings& previous);

// fnSetHamlibRig's and fnStartRigTest's radio; false when the arguments are unusable
// (a model below 1, a negative speed, a port longer than CatRigSettings::kMaxPortLength).
bool ReadCatRig(int model, const char* port, int serialSpeed, CatRigSettings* rig);

// fnStartIqReceive's settings; false with the problem in words when they are unusable
// (null, of another size, a kind, layout or correction that does not exist, a value
// that is no number or out of range).
bool ReadIqSettings(const MvIqSettings* settings, IqSourceSettings* sdr, std::string* problem);
