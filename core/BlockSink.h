#pragma once

#include <cstdint>

// Where the intake offers each received block: the network block server.
class BlockSink {
public:
    virtual ~BlockSink() = default;
    virtual bool HasClient() const = 0;
    // The 514 bytes exactly as received, in the given net format, with the verdict on them.
    virtual void SendBlock(const uint8_t* block, int netFormat, bool crcGood) = 0;
};
