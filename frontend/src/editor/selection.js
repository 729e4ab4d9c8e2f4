// The editor's selection, kept while the toolbar or a drop takes the focus away, and the caret
// as a count of characters, so it stays in place when another window's text replaces the shown one.
export function keptSelection(body) {
  let saved = null;
  return {
    keep() {
      const selection = getSelection();
      if (selection.rangeCount > 0 && body.contains(selection.anchorNode)) saved = selection.getRangeAt(0).cloneRange();
    },
    restore() {
      body.focus();
      if (saved) {
        const selection = getSelection();
        selection.removeAllRanges();
        selection.addRange(saved);
      }
    },
    set(range) {
      saved = range;
    },
    // True when text is selected (a link is made of it).
    hasText: () => saved !== null && !saved.collapsed,
  };
}

// The caret as a count of characters from the start of the text; null when it is elsewhere.
export function caretOffset(root) {
  const selection = getSelection();
  if (selection.rangeCount === 0 || !root.contains(selection.anchorNode)) return null;
  const range = document.createRange();
  range.selectNodeContents(root);
  range.setEnd(selection.anchorNode, selection.anchorOffset);
  return range.toString().length;
}

export function placeCaret(root, offset) {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  let left = offset;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (left <= node.length) {
      getSelection().collapse(node, left);
      return;
    }
    left -= node.length;
  }
  getSelection().selectAllChildren(root);
  getSelection().collapseToEnd();
}
