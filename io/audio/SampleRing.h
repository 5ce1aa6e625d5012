#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A first-in first-out store of a fixed number of samples. When it is full, the
// oldest samples give way to the newest and are counted, so a flood never grows it.
// Not locked: its owner guards it.
class CSampleRing {
public:
    void Allocate(size_t capacity);
    void Clear();
    // Gives the store back; the count of dropped samples stays.
    void Release();

    void Push(const double* samples, size_t count);
    // Moves up to most of the oldest samples to out; returns how many.
    size_t Pop(double* out, size_t most);

    size_t Size() const { return size_; }
    size_t Capacity() const { return store_.size(); }
    // Samples that gave way since Allocate.
    uint64_t Dropped() const { return dropped_; }

private:
    std::vector<double> store_;
    size_t head_ = 0; // the oldest sample
    size_t size_ = 0;
    uint64_t dropped_ = 0;
};
