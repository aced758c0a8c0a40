"use strict";
// A small reader of the pages' plain scripts, enough to answer three
// questions about one part file: which names it declares at its top level
// (and how: function, class, const, let or var), which names its load-time
// code uses (code that runs when the script loads, as opposed to the bodies
// of functions called later), and which names from outside the file its code
// uses anywhere (names bound inside it, such as parameters and local
// variables, are its own). It knows the house style (semicolons, no `with`,
// no ASI tricks); it is not a full JavaScript parser.

const KEYWORDS = new Set([
  "await", "break", "case", "catch", "class", "const", "continue", "debugger", "default", "delete",
  "do", "else", "export", "extends", "false", "finally", "for", "function", "if", "import", "in",
  "instanceof", "let", "new", "null", "of", "return", "static", "super", "switch", "this", "throw",
  "true", "try", "typeof", "var", "void", "while", "yield", "async", "get", "set",
]);
// After these a `/` starts a regular expression, not a division.
const REGEX_AFTER_WORD = new Set([
  "return", "typeof", "case", "do", "else", "in", "of", "new", "delete", "void", "throw",
  "instanceof", "yield", "await",
]);
// `name (…) {` is a method definition unless the name is one of these.
const BLOCK_HEADS = new Set(["if", "for", "while", "switch", "catch", "with", "function"]);

function tokenize(code) {
  const tokens = [];
  // One entry per open brace: true where it opened a template's `${`.
  const braces = [];
  let i = 0;
  const push = (type, value, start) => tokens.push({ type, value, start });
  const lastSignificant = () => tokens[tokens.length - 1];
  const regexAllowed = () => {
    const prev = lastSignificant();
    if (!prev) return true;
    if (prev.type === "name") return REGEX_AFTER_WORD.has(prev.value);
    if (prev.type === "punct") return ![")", "]", "}"].includes(prev.value);
    return false;
  };
  // Reads template text from i (just after ` or after the } closing ${…}).
  const readTemplate = () => {
    const start = i;
    while (i < code.length) {
      if (code[i] === "\\") {
        i += 2;
      } else if (code[i] === "`") {
        i++;
        push("template", code.slice(start, i), start);
        return;
      } else if (code[i] === "$" && code[i + 1] === "{") {
        i += 2;
        push("template", code.slice(start, i), start);
        braces.push(true);
        return;
      } else {
        i++;
      }
    }
    throw new Error(`unclosed template literal at ${start}`);
  };
  while (i < code.length) {
    const c = code[i];
    if (/\s/.test(c)) {
      i++;
    } else if (c === "/" && code[i + 1] === "/") {
      while (i < code.length && code[i] !== "\n") i++;
    } else if (c === "/" && code[i + 1] === "*") {
      const end = code.indexOf("*/", i + 2);
      if (end < 0) throw new Error(`unclosed comment at ${i}`);
      i = end + 2;
    } else if (c === '"' || c === "'") {
      const start = i++;
      while (i < code.length && code[i] !== c) i += code[i] === "\\" ? 2 : 1;
      if (i >= code.length) throw new Error(`unclosed string at ${start}`);
      i++;
      push("string", code.slice(start, i), start);
    } else if (c === "`") {
      i++;
      readTemplate();
    } else if (c === "/" && regexAllowed()) {
      const start = i++;
      let inClass = false;
      while (i < code.length && (inClass || code[i] !== "/")) {
        if (code[i] === "\n") throw new Error(`unclosed regular expression at ${start}`);
        if (code[i] === "[") inClass = true;
        else if (code[i] === "]") inClass = false;
        i += code[i] === "\\" ? 2 : 1;
      }
      i++;
      while (/[a-z]/.test(code[i] || "")) i++;
      push("regex", code.slice(start, i), start);
    } else if (/[A-Za-z_$]/.test(c)) {
      const start = i;
      while (i < code.length && /[\w$]/.test(code[i])) i++;
      push("name", code.slice(start, i), start);
    } else if (/[0-9]/.test(c) || (c === "." && /[0-9]/.test(code[i + 1] || ""))) {
      const start = i;
      while (i < code.length && /[\w.]/.test(code[i])) i++;
      push("number", code.slice(start, i), start);
    } else if (c === "{") {
      braces.push(false);
      push("punct", c, i++);
    } else if (c === "}") {
      if (braces.pop()) {
        i++;
        readTemplate();
      } else {
        push("punct", c, i++);
      }
    } else {
      const three = code.slice(i, i + 3);
      const two = code.slice(i, i + 2);
      const op = ["...", "===", "!==", "**=", "<<=", ">>=", "&&=", "||=", "??="].includes(three)
        ? three
        : ["=>", "==", "!=", "<=", ">=", "&&", "||", "??", "?.", "++", "--", "+=", "-=", "*=", "/=", "%=", "**", "<<", ">>"].includes(two)
          ? two
          : c;
      push("punct", op, i);
      i += op.length;
    }
  }
  return tokens;
}

// Index of the bracket that pairs with the one at `at`: forward from an
// opening bracket (step 1), backward from a closing one (step -1).
function matchBracket(tokens, at, step) {
  const [opens, closes] = step > 0 ? ["([{", ")]}"] : [")]}", "([{"];
  const stack = [];
  for (let k = at; k >= 0 && k < tokens.length; k += step) {
    const t = tokens[k];
    if (t.type !== "punct" || t.value.length !== 1) continue;
    if (opens.includes(t.value)) {
      stack.push(closes[opens.indexOf(t.value)]);
    } else if (closes.includes(t.value)) {
      if (stack.pop() !== t.value) throw new Error(`unbalanced ${t.value} at ${t.start}`);
      if (!stack.length) return k;
    }
  }
  throw new Error(`unpaired ${tokens[at].value} at ${tokens[at].start}`);
}
const matchForward = (tokens, open) => matchBracket(tokens, open, 1);
const matchBackward = (tokens, close) => matchBracket(tokens, close, -1);

// Where the expression body of an arrow starting at `from` ends (exclusive):
// at the first , ; ) ] } that does not belong to a bracket opened inside it.
function arrowExpressionEnd(tokens, from) {
  for (let k = from; k < tokens.length; k++) {
    const t = tokens[k];
    if (t.type !== "punct") continue;
    if (["(", "[", "{"].includes(t.value)) k = matchForward(tokens, k);
    else if ([",", ";", ")", "]", "}"].includes(t.value)) return k;
  }
  return tokens.length;
}

// Marks, per token, whether it runs later (inside a function or class body,
// or a function's parameter list) rather than when the script loads.
function markDeferred(tokens) {
  const deferred = new Array(tokens.length).fill(false);
  const defer = (from, to) => {
    for (let k = from; k <= to; k++) deferred[k] = true;
  };
  for (let k = 0; k < tokens.length; k++) {
    const t = tokens[k];
    if (t.type === "name" && t.value === "class") {
      let open = k + 1;
      while (open < tokens.length && tokens[open].value !== "{") open++;
      defer(open, matchForward(tokens, open));
    } else if (t.type === "punct" && t.value === "=>") {
      const prev = tokens[k - 1];
      if (prev.value === ")") defer(matchBackward(tokens, k - 1), k - 1);
      else deferred[k - 1] = true;
      const next = tokens[k + 1];
      if (next.value === "{") defer(k + 1, matchForward(tokens, k + 1));
      else defer(k + 1, arrowExpressionEnd(tokens, k + 1) - 1);
    } else if (t.type === "punct" && t.value === "{" && tokens[k - 1] && tokens[k - 1].value === ")") {
      const paramsOpen = matchBackward(tokens, k - 1);
      const head = tokens[paramsOpen - 1];
      // `function (…) {`, `function* (…) {`, `function name(…) {` or a
      // method `name(…) {`; `if (…) {` and the like are blocks.
      const isFunction = head &&
        (head.value === "function" || head.value === "*" || (head.type === "name" && !BLOCK_HEADS.has(head.value)));
      if (isFunction) defer(paramsOpen, matchForward(tokens, k));
    }
  }
  return deferred;
}

// Where each depth-0 statement's declared names are, by declaring token,
// with the keyword that declares them.
function topLevelDeclarations(tokens) {
  const names = [];
  let depth = 0;
  for (let k = 0; k < tokens.length; k++) {
    const t = tokens[k];
    if (t.type === "punct" && ["(", "[", "{"].includes(t.value)) depth++;
    else if (t.type === "punct" && [")", "]", "}"].includes(t.value)) depth--;
    else if (depth === 0 && t.type === "name" && ["function", "class", "const", "let", "var"].includes(t.value)) {
      let n = k + 1;
      if (tokens[n] && tokens[n].value === "*") n++;
      if (tokens[n] && tokens[n].type === "name") names.push({ name: tokens[n].value, index: n, kind: t.value });
    }
  }
  return names;
}

const isPunct = (t, value) => Boolean(t) && t.type === "punct" && t.value === value;

// The names a binding pattern binds, from its first token to `end`
// (exclusive): a plain name, or the names of a destructuring pattern (a
// key followed by ":" is not bound, its target is; a default value after
// "=" binds nothing).
function patternNames(tokens, from, end) {
  const names = [];
  let inDefault = 0;
  for (let k = from; k < end; k++) {
    const t = tokens[k];
    if (isPunct(t, "=")) inDefault++;
    else if (inDefault && (isPunct(t, ",") || isPunct(t, "}") || isPunct(t, "]"))) inDefault = 0;
    if (inDefault || t.type !== "name" || KEYWORDS.has(t.value)) continue;
    if (isPunct(tokens[k + 1], ":") || isPunct(tokens[k - 1], ".")) continue;
    names.push(t.value);
  }
  return names;
}

// The names of a parameter list between its brackets.
function paramNames(tokens, open, close) {
  return patternNames(tokens, open + 1, close);
}

// The innermost bracket pair of kind `opener` that holds token `at`, as
// [open, close], or null.
function enclosing(tokens, pairs, at, opener) {
  let best = null;
  for (const [open, close] of pairs) {
    if (tokens[open].value !== opener || open >= at || close <= at) continue;
    if (!best || open > best[0]) best = [open, close];
  }
  return best;
}

// Where a declaration list starting after `from` ends: at a ; or an
// unmatched closing bracket, or at "of"/"in" in a for head.
function declarationEnd(tokens, from) {
  for (let k = from; k < tokens.length; k++) {
    const t = tokens[k];
    if (t.type === "punct" && ["(", "[", "{"].includes(t.value)) k = matchForward(tokens, k);
    else if (t.type === "punct" && [";", ")", "]", "}"].includes(t.value)) return k;
    else if (t.type === "name" && (t.value === "of" || t.value === "in")) return k;
  }
  return tokens.length;
}

// The names bound inside the file, each with the token range where it is
// bound: parameters (over their function), let/const/var and nested
// function and class declarations (over their block), catch parameters and
// for-head declarations (over the loop). Top-level declarations are not
// among them.
function localScopes(tokens) {
  const scopes = [];
  const pairs = [];
  for (let k = 0; k < tokens.length; k++) {
    if (tokens[k].type === "punct" && ["(", "[", "{"].includes(tokens[k].value)) pairs.push([k, matchForward(tokens, k)]);
  }
  const blockEnd = (k) => (isPunct(tokens[k], "{") ? matchForward(tokens, k) : declarationEnd(tokens, k));
  for (let k = 0; k < tokens.length; k++) {
    const t = tokens[k];
    if (t.type === "punct" && t.value === "=>") {
      const body = isPunct(tokens[k + 1], "{") ? matchForward(tokens, k + 1) : arrowExpressionEnd(tokens, k + 1) - 1;
      if (isPunct(tokens[k - 1], ")")) {
        const open = matchBackward(tokens, k - 1);
        scopes.push({ from: open, to: body, names: paramNames(tokens, open, k - 1) });
      } else {
        scopes.push({ from: k - 1, to: body, names: [tokens[k - 1].value] });
      }
    } else if (isPunct(t, "{") && isPunct(tokens[k - 1], ")")) {
      const open = matchBackward(tokens, k - 1);
      const head = tokens[open - 1];
      const to = matchForward(tokens, k);
      if (head && head.value === "catch") scopes.push({ from: open, to, names: paramNames(tokens, open, k - 1) });
      else if (head && (head.value === "function" || head.value === "*" || (head.type === "name" && !BLOCK_HEADS.has(head.value)))) {
        scopes.push({ from: open, to, names: paramNames(tokens, open, k - 1) });
      }
    } else if (t.type === "name" && ["let", "const", "var"].includes(t.value)) {
      const block = enclosing(tokens, pairs, k, "{");
      const paren = enclosing(tokens, pairs, k, "(");
      const inForHead = paren && (!block || paren[0] > block[0]) && tokens[paren[0] - 1] && tokens[paren[0] - 1].value === "for";
      if (!block && !inForHead) continue; // a top-level declaration
      const names = patternNames(tokens, k + 1, declarationEnd(tokens, k + 1)).filter((name, i, all) => all.indexOf(name) === i);
      if (inForHead) scopes.push({ from: paren[0], to: blockEnd(paren[1] + 1), names });
      else scopes.push({ from: block[0], to: block[1], names });
    } else if (t.type === "name" && (t.value === "function" || t.value === "class")) {
      let n = k + 1;
      if (isPunct(tokens[n], "*")) n++;
      const block = enclosing(tokens, pairs, k, "{");
      if (block && tokens[n] && tokens[n].type === "name") scopes.push({ from: block[0], to: block[1], names: [tokens[n].value] });
    }
  }
  return scopes;
}

// The names a part declares at its top level (`declared`, and with their
// keyword `declarations`), the names from outside the part its load-time
// code uses (`uses`) and those its code uses anywhere (`allUses`), with
// where (a line) each use is.
function scanPart(code) {
  const tokens = tokenize(code);
  const deferred = markDeferred(tokens);
  const declarations = topLevelDeclarations(tokens);
  const declarationAt = new Set(declarations.map((d) => d.index));
  const scopes = localScopes(tokens);
  const boundLocally = (k) => scopes.some((s) => s.from <= k && k <= s.to && s.names.includes(tokens[k].value));
  const uses = [];
  const allUses = [];
  for (let k = 0; k < tokens.length; k++) {
    const t = tokens[k];
    if (t.type !== "name" || KEYWORDS.has(t.value) || declarationAt.has(k)) continue;
    const prev = tokens[k - 1];
    const next = tokens[k + 1];
    if (prev && (prev.value === "." || prev.value === "?.")) continue;
    // An object literal's key is a label, not a use.
    if (next && next.value === ":" && prev && (prev.value === "{" || prev.value === ",")) continue;
    if (boundLocally(k)) continue;
    const line = code.slice(0, t.start).split("\n").length;
    allUses.push({ name: t.value, line });
    if (!deferred[k]) uses.push({ name: t.value, line });
  }
  return {
    declared: declarations.map((d) => d.name),
    declarations: declarations.map(({ name, kind }) => ({ name, kind })),
    uses,
    allUses,
  };
}

module.exports = { scanPart };
