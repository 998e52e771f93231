#pragma once

class NTracerStateCatalog;

// The makers of the calibration, verification and diagnostics menus, which the
// production states and the screen commands reach through the state catalog.
class NServiceStateMakers {
public:
    // The verification menu's flag is its automatic mode.
    static void RegisterIn(NTracerStateCatalog& catalog);
};
