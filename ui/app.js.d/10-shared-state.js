// State that more than one area of the page reads or writes. It comes first,
// so every later part finds it declared, whatever order its code runs in.
// State that only one area uses stays with that area's parts.
//
// Being the first part, this one also holds app.js's strict-mode directive.
"use strict";

// The last answer of get_status, or null before the first poll.
let status = null;
// The clip lists, as the last refresh read them.
let clips = [];
let albums = [];
let currentView = "library";

// The replay buffer's length in seconds, as configured.
let bufferTarget = 120;
// Settings saved that take effect after a restart, named for the banner.
let pendingRestart = [];
// The banner state the user closed, by its id; it stays closed until it changes.
let bannerDismissed = "";

// The clip open in the player, or null.
let current = null;
// The cloud list has been read and is current; whatever changes the bucket clears it.
let cloudLoaded = false;
// Applications recorded on a track of their own, as Settings holds them.
let audioApps = [];
// The shortcut recorder is listening: keys go to it, not to the page.
let recordingHotkey = false;
