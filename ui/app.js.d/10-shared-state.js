// The page state that more than one area reads or writes: these variables
// and no others. Every other piece of state belongs to the one area that
// uses it (an object or a closure of that area, changed through its
// functions). This part comes first, so every later part finds them declared.
//
// Being the first part, this one also holds app.js's strict-mode directive.
"use strict";

// The shell's: the last answer of get_status (null before the first poll),
// the clip and album lists as the last refresh read them, and the view
// showing (changed only by switchView).
let status = null;
let clips = [];
let albums = [];
let currentView = "library";

// The cloud list as the bucket answered it, and whether it is current:
// whatever uploads or deletes in the bucket clears cloudLoaded.
let cloudObjects = [];
let cloudLoaded = false;

// The Settings view's, read by the shell's banner, buffer meter and source
// icons: the record last loaded or saved, the two application lists, the
// buffer length in seconds, the settings saved that take effect after a
// restart, and the banner state the user closed (by its id; it stays closed
// until it changes or a save clears it).
let savedConfig = null;
let audioApps = [];
let configuredGames = [];
let bufferTarget = 120;
let pendingRestart = [];
let bannerDismissed = "";
