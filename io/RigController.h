#pragma once

class CDemodulator;

// Keeps the satellite's tone near a centre frequency by stepping the radio over a
// serial port: control-line pulses or command strings, at a manual rate or
// following the measured drift.
class CRigController {
public:
    CRigController();
    virtual ~CRigController();
    CRigController(const CRigController&) = delete;
    CRigController& operator=(const CRigController&) = delete;

    int SetOptions(int port, int mode, int centreHz, int upperSideband, int serialSettings, int stepHz);
    int CheckPort(int port);
    int ApplyManualRate(int rate);
    int CorrectionRateAsSet() const;
    int SetCommandStrings(const char* up, const char* down);

    void Reset(CDemodulator* demodulator);
    void Track(int frequencyHz, double driftHzPerS, int blockState);
    void StopThread();
};
