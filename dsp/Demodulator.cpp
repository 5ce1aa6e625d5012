#include "Demodulator.h"

#include <cstring>

// Placeholder until the demodulator lands: no signal is ever found.
CDemodulator::CDemodulator() = default;
CDemodulator::~CDemodulator() = default;
void CDemodulator::Start(int, int, MvWindow*) {}
int CDemodulator::Process(const double*) { return 0; }
void CDemodulator::SetFrequency(int hz, bool forced)
{
    if (forced) receiveFrequency_ = hz;
}
void CDemodulator::ShiftFrequency(int hz) { receiveFrequency_ += hz; }
void CDemodulator::Reset() {}
void CDemodulator::GetVectorData(int* values) const
{
    for (int i = 0; i < 16; ++i) values[i] = 1;
}
int CDemodulator::GetDataBlock(uint8_t* block) const
{
    std::memset(block, 0, 514);
    return 0;
}
int CDemodulator::ReceiveFrequency() const { return receiveFrequency_; }
double CDemodulator::DriftRate() const { return 0.0; }
double CDemodulator::FrequencyError() const { return 0.0; }
bool CDemodulator::IsSearching() const { return true; }
bool CDemodulator::HasBadBlock() const { return false; }
int CDemodulator::BlockState() const { return 0; }
