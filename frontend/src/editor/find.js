// Find in the note (Ctrl+F): a bar above the text that marks every match and walks through them
// with Enter and Shift+Enter. Matches are shown with the CSS highlight registry, so the stored
// HTML is never touched; where that registry is missing the current match is selected instead.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { findInTexts } from './find-text.js';

const ALL = 'quorix-find';
const CURRENT = 'quorix-find-current';

function textNodesOf(root) {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes = [];
  while (walker.nextNode()) nodes.push(walker.currentNode);
  return nodes;
}

// body: the editable text. Answers { element, open(), close(), refresh() }.
export function findBar(body) {
  const highlights = globalThis.CSS?.highlights;
  const input = el('input', { type: 'search', class: 'find-input', 'data-role': 'find-input', placeholder: t('find.placeholder'), 'aria-label': t('find.placeholder') });
  const count = el('span', { class: 'find-count', 'data-role': 'find-count' });
  let ranges = [];
  let current = -1;

  const show = () => {
    if (highlights) {
      highlights.set(ALL, new Highlight(...ranges));
      highlights.set(CURRENT, current >= 0 ? new Highlight(ranges[current]) : new Highlight());
    }
    count.textContent = !input.value ? '' : ranges.length === 0 ? t('find.none') : t('find.count', { current: current + 1, total: ranges.length });
    const range = ranges[current];
    if (!range) return;
    range.startContainer.parentElement?.scrollIntoView({ block: 'nearest' });
    if (!highlights) {
      const selection = getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
    }
  };
  const search = () => {
    const nodes = textNodesOf(body);
    ranges = findInTexts(nodes.map((node) => node.data), input.value).map(({ start, end }) => {
      const range = document.createRange();
      range.setStart(nodes[start[0]], start[1]);
      range.setEnd(nodes[end[0]], end[1]);
      return range;
    });
    current = ranges.length > 0 ? Math.min(Math.max(current, 0), ranges.length - 1) : -1;
    show();
  };
  const step = (by) => {
    if (ranges.length === 0) return;
    current = (current + by + ranges.length) % ranges.length;
    show();
  };
  const element = el('div', { class: 'find-bar', 'data-role': 'find-bar', hidden: true }, [
    input, count,
    el('button', { type: 'button', class: 'link', text: '↑', title: t('find.previous'), 'aria-label': t('find.previous'), onclick: () => step(-1) }),
    el('button', { type: 'button', class: 'link', text: '↓', title: t('find.next'), 'aria-label': t('find.next'), onclick: () => step(1) }),
    el('button', { type: 'button', class: 'link', text: '✕', title: t('find.close'), 'aria-label': t('find.close'), onclick: () => close() }),
  ]);
  input.addEventListener('input', () => {
    current = 0;
    search();
  });
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      step(event.shiftKey ? -1 : 1);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
      body.focus();
    }
  });

  function open() {
    element.hidden = false;
    input.focus();
    input.select();
    if (input.value) search();
  }

  function close() {
    element.hidden = true;
    ranges = [];
    current = -1;
    highlights?.delete(ALL);
    highlights?.delete(CURRENT);
  }

  // The text changed under an open bar: the marks follow it.
  const refresh = () => {
    if (!element.hidden && input.value) search();
  };
  return { element, open, close, refresh };
}

// Ctrl+F (Cmd+F) anywhere in `scope` opens the bar.
export function listenForFind(scope, bar) {
  scope.addEventListener('keydown', (event) => {
    if ((event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === 'f') {
      event.preventDefault();
      bar.open();
    }
  });
}
