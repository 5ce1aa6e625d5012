#pragma once

class CEngine;

// The library's one engine: created when the library is loaded, destroyed when it
// is unloaded; null when it could not be created, which makes every export inert.
CEngine* TheEngine();

// Tests swap in their own engine (or none) and get the previous one back.
CEngine* ReplaceEngineForTesting(CEngine* engine);
