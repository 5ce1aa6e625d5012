#pragma once

#include <cstdint>

// Where the intake offers each received block: the network block server.
class BlockSink {
public:
    virtual ~BlockSink() = default;
    virtual bool HasClient() const = 0;
    // The 514 bytes exactly as received, in the given net format.
    virtual void SendBlock(const uint8_t* block, int netFormat) = 0;
};
