// The editor's one global.
window.openEditor = openEditor;
})();
