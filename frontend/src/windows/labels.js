// Labels, addresses and options of the note pop-out windows.
export const POPOUT_PREFIX = 'popout-';

export function popoutLabel(noteId) {
  return POPOUT_PREFIX + String(noteId).replace(/[^A-Za-z0-9_-]/g, '_');
}

// The current page's path and query, then the pop-out route of the note.
export function popoutUrl(noteId, location) {
  return `${location.pathname}${location.search}#/popout/${encodeURIComponent(noteId)}`;
}

export function popoutOptions(noteId, title, location) {
  return {
    label: popoutLabel(noteId),
    url: popoutUrl(noteId, location),
    title,
    width: 1000,
    height: 760,
    resizable: true,
    center: true,
    dragDropEnabled: false,
  };
}

export const isPopoutLabel = (label) => typeof label === 'string' && label.startsWith(POPOUT_PREFIX);
