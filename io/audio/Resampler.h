#pragma once

#include <cstddef>
#include <string>

struct soxr;

// Streaming sample-rate conversion of one channel with libsoxr (high quality). The
// output keeps the input's time: output sample k belongs to the input's time
// k / outputRate. What the filter holds back comes out with Drain once the input
// has ended, so nothing is lost at either end. Equal rates are copied unchanged.
class CResampler {
public:
    CResampler() = default;
    ~CResampler();
    CResampler(const CResampler&) = delete;
    CResampler& operator=(const CResampler&) = delete;

    // False, with Reason(), when these rates cannot be converted.
    bool Open(double inputRate, double outputRate);
    void Close();

    // Converts input into at most outRoom samples; returns how many it wrote and sets
    // *consumed to the input it took (less than inCount when the room ran out).
    size_t Process(const double* in, size_t inCount, size_t* consumed, double* out, size_t outRoom);
    // After the last input: the rest, at most outRoom at a time; 0 once all is out.
    size_t Drain(double* out, size_t outRoom);

    const std::string& Reason() const { return reason_; }

private:
    soxr* soxr_ = nullptr;
    bool copying_ = false;
    std::string reason_;
};
