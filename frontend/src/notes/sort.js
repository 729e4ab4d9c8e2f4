// The orders of the note list: last edited, created, or title. Titles compare as people read them
// in the page's language (case and accents aside, numbers by value, Chinese by pinyin); notes
// without a title come last. Ties keep the latest change first.
export const SORT_ORDERS = ['updated', 'created', 'title'];
export const DEFAULT_SORT = 'updated';
const SORT_KEY = 'quorix.notes.sort';

const newestFirst = (field) => (a, b) => (a[field] < b[field] ? 1 : a[field] > b[field] ? -1 : 0);
const byUpdated = newestFirst('updated_at');
const byCreated = newestFirst('created_at');

export function noteComparer(order, lang) {
  if (order === 'created') return (a, b) => byCreated(a, b) || byUpdated(a, b);
  if (order !== 'title') return byUpdated;
  const collator = new Intl.Collator(lang, { sensitivity: 'base', numeric: true });
  return (a, b) => {
    const ta = (a.title ?? '').trim();
    const tb = (b.title ?? '').trim();
    if (!ta !== !tb) return ta ? -1 : 1;
    return collator.compare(ta, tb) || byUpdated(a, b);
  };
}

export const sortNotes = (notes, compare) => [...notes].sort(compare);

// Moves one changed note to its place in an already sorted list (binary search), without
// sorting the whole list again while the user types. Answers its new index.
export function placeNote(sorted, note, compare) {
  const from = sorted.findIndex((known) => known.id === note.id);
  if (from >= 0) sorted.splice(from, 1);
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (compare(sorted[middle], note) <= 0) low = middle + 1;
    else high = middle;
  }
  sorted.splice(low, 0, note);
  return low;
}

export function savedSortOrder(storage = globalThis.localStorage) {
  const saved = storage?.getItem(SORT_KEY);
  return SORT_ORDERS.includes(saved) ? saved : DEFAULT_SORT;
}

export function saveSortOrder(order, storage = globalThis.localStorage) {
  if (SORT_ORDERS.includes(order)) storage?.setItem(SORT_KEY, order);
}
