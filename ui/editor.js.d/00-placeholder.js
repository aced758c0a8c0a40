// The clip editor arrives in its own files; this keeps the page loading until then.
