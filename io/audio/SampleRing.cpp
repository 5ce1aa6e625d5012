/*
 * Keeps samples in a fixed circular buffer, with head_ marking the oldest and size_ the count.
 * Push first drops the oldest samples that would not fit, then copies in at the tail in at most
 * two runs. Pop copies out from the head in runs that stop at the wrap.
 */
#include "SampleRing.h"

#include <algorithm>

void CSampleRing::Allocate(size_t capacity)
{
    store_.assign(capacity, 0.0);
    // Through Clear, Allocate also resets the dropped count, which Release keeps.
    Clear();
}

void CSampleRing::Clear()
{
    head_ = 0;
    size_ = 0;
    dropped_ = 0;
}

void CSampleRing::Release()
{
    std::vector<double>().swap(store_);
    head_ = 0;
    size_ = 0;
}

void CSampleRing::Push(const double* samples, size_t count)
{
    const size_t capacity = store_.size();
    if (capacity == 0) {
        // With no store, every pushed sample counts as dropped.
        dropped_ += count;
        return;
    }
    if (count > capacity) {
        // only the newest whole store's worth can stay
        dropped_ += count - capacity;
        samples += count - capacity;
        count = capacity;
    }
    // For example, capacity 8, size 6 and a push of 5 give an overflow of 3: the head moves 3,
    // size falls to 3, and after the write it is 8.
    const size_t overflow = size_ + count > capacity ? size_ + count - capacity : 0;
    head_ = (head_ + overflow) % capacity;
    size_ -= overflow;
    dropped_ += overflow;

    size_t tail = (head_ + size_) % capacity;
    size_ += count;
    while (count > 0) {
        const size_t run = std::min(count, capacity - tail);
        std::copy(samples, samples + run, store_.begin() + static_cast<std::ptrdiff_t>(tail));
        samples += run;
        count -= run;
        tail = (tail + run) % capacity;
    }
}

size_t CSampleRing::Pop(double* out, size_t most)
{
    const size_t capacity = store_.size();
    size_t taken = 0;
    while (taken < most && size_ > 0) {
        // Each run stops at the store's end so the copy is contiguous; a wrapped read takes two
        // runs.
        const size_t run = std::min({most - taken, size_, capacity - head_});
        std::copy(store_.begin() + static_cast<std::ptrdiff_t>(head_),
                  store_.begin() + static_cast<std::ptrdiff_t>(head_ + run), out + taken);
        taken += run;
        size_ -= run;
        head_ = (head_ + run) % capacity;
    }
    return taken;
}
