// The clip editor runs inside one function scope: it shares the window with
// the main script, whose globals it uses by name, and publishes only
// openEditor (in the last file). Its own helper names (seek, tick, ...) thus
// never collide with the main script's.
(function brivetEditor() {
"use strict";
