#pragma once

#include "Engine.h"
#include "LibraryInstance.h"
#include "moravel.h"

// An engine of the test's own parts, made the library's engine for as long as this
// lives, so that the exports reach it; the library's own comes back afterwards.
class LibraryEngine {
public:
    explicit LibraryEngine(EngineParts parts = EngineParts()) : engine_(std::move(parts))
    {
        engine_.Initialize();
        saved_ = ReplaceEngineForTesting(&engine_);
    }
    ~LibraryEngine()
    {
        fnStopReceive();
        ReplaceEngineForTesting(saved_);
    }
    LibraryEngine(const LibraryEngine&) = delete;
    LibraryEngine& operator=(const LibraryEngine&) = delete;

    CEngine& Get() { return engine_; }

private:
    CEngine engine_;
    CEngine* saved_ = nullptr;
};
