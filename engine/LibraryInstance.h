#pragma once

class CReceiveController;

// The library's one receive controller: created when the library is loaded,
// destroyed when it is unloaded; null when it could not be created, which makes
// every export inert.
CReceiveController* TheController();

// Tests swap in their own controller (or none) and get the previous one back.
CReceiveController* ReplaceControllerForTesting(CReceiveController* controller);
