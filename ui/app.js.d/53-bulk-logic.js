// The texts of deleting and of the bulk actions' closing toasts. Pure.

// The confirmation of deleting one clip from this computer.
function deleteClipQuestion(clip) {
  const uploaded = hasUploadedUrl(clip);
  return {
    title: "Delete \u201c" + clip.name + "\u201d?",
    body: uploaded
      ? "It moves to Recently deleted, where you can put it back. The copy in your bucket stays unless you remove that too, which breaks its share link."
      : "It moves to Recently deleted, where you can put it back.",
    confirmLabel: uploaded ? "Delete from PC" : "Delete",
    altLabel: uploaded ? "Delete everywhere" : "",
  };
}

// The confirmation of a bulk delete: `remote` in the Cloud clips view.
function bulkDeleteQuestion(list, remote) {
  const n = list.length;
  const size = fmtSize(list.reduce((sum, c) => sum + (c.size_bytes || 0), 0));
  const uploaded = remote ? 0 : list.filter(hasUploadedUrl).length;
  let body;
  if (remote) body = "Their share links stop working. " + size + " is freed in your bucket.";
  else if (uploaded > 0) {
    body = size + " is freed on this PC. " + uploaded + " of these " + (uploaded === 1 ? "is" : "are") +
      " also in your bucket \u2014 deleting those breaks their share links. This cannot be undone.";
  } else body = size + " is freed on this PC. This cannot be undone.";
  return {
    title: "Delete " + n + " clip" + pluralS(n) + "?",
    body,
    confirmLabel: uploaded > 0 ? "Delete from PC" : "Delete " + n,
    altLabel: uploaded > 0 ? "Delete everywhere" : "",
  };
}

// A closing toast: the count alone, or the failures one per line.
function bulkOutcome(verb, done, failures) {
  if (failures.length === 0) return { text: verb + " " + done + " clip" + pluralS(done), bad: false };
  return { text: verb + " " + done + ", failed " + failures.length + ":\n" + failures.join("\n"), bad: true };
}
