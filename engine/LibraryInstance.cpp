#include "LibraryInstance.h"

#include "ReceiveController.h"

#include <new>

namespace {

CReceiveController* g_controller = nullptr;

// Lives from the library's load to its unload, like the controller it owns.
class CMoravelApp {
public:
    CMoravelApp()
    {
        auto* controller = new (std::nothrow) CReceiveController;
        if (controller && !controller->Initialize()) {
            // A library that cannot even allocate its objects stays loaded but inert.
            delete controller;
            controller = nullptr;
        }
        g_controller = controller;
    }

    ~CMoravelApp()
    {
        if (g_controller) {
            g_controller->Stop();
            delete g_controller;
            g_controller = nullptr;
        }
    }
};

CMoravelApp theApp;

} // namespace

CReceiveController* TheController() { return g_controller; }

CReceiveController* ReplaceControllerForTesting(CReceiveController* controller)
{
    CReceiveController* previous = g_controller;
    g_controller = controller;
    return previous;
}
