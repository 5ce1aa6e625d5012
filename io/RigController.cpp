/*
 * Every rig operation returns at once without opening a port: SetOptions, ApplyManualRate,
 * CorrectionRateAsSet and SetCommandStrings give 0, CheckPort gives 1, and the rest do nothing.
 */
#include "RigController.h"

// Placeholder until rig control lands.
CRigController::CRigController() = default;
CRigController::~CRigController() = default;
int CRigController::SetOptions(int, int, int, int, int, int) { return 0; }
int CRigController::CheckPort(int) { return 1; }
int CRigController::ApplyManualRate(int) { return 0; }
int CRigController::CorrectionRateAsSet() const { return 0; }
int CRigController::SetCommandStrings(const char*, const char*) { return 0; }
void CRigController::Reset(CDemodulator*) {}
void CRigController::Track(int, double, int) {}
void CRigController::StopThread() {}
