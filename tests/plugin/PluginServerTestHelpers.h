#pragma once

// What the plug-in engine's tests against the test server share: the server started on a
// fixture, the engine connected and logged in to it, and cache files of the test's own.

#include "plugin/common/PluginEngine.h"
#include "tests/engine/ServerFixture.h"
