#include "LibraryInstance.h"

#include "Engine.h"

#include <new>

namespace {

CEngine* g_engine = nullptr;

// Lives from the library's load to its unload, like the engine it owns.
class CMoravelApp {
public:
    CMoravelApp()
    {
        auto* engine = new (std::nothrow) CEngine;
        if (engine && !engine->Initialize()) {
            // A library that cannot even allocate its objects stays loaded but inert.
            delete engine;
            engine = nullptr;
        }
        g_engine = engine;
    }

    ~CMoravelApp()
    {
        delete g_engine;
        g_engine = nullptr;
    }
};

CMoravelApp theApp;

} // namespace

CEngine* TheEngine() { return g_engine; }

CEngine* ReplaceEngineForTesting(CEngine* engine)
{
    CEngine* previous = g_engine;
    g_engine = engine;
    return previous;
}
