#pragma once

#include "ReceiveState.h"

#include <QString>

// The receive state's name on the status indicator ("Looking for Signal"), empty for a
// state the indicator does not name.
QString IndicatorText(ReceiveState state);
// The same in the status bar's pane, padded as the pane shows it; empty where the
// pane shows nothing.
QString StatusPaneText(ReceiveState state);
