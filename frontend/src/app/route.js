// The page's routes, from the hash ("#/meeting/{id}", "#/popout/{id}", "#/note/{id}") and the query (popout=1).
export function parseRoute(hash, search) {
  const path = (hash || '').replace(/^#/, '').split('?')[0];
  const popout = new URLSearchParams((search || '').replace(/^\?/, '')).get('popout') === '1';
  const meeting = /^\/meeting\/(.+)$/.exec(path);
  if (meeting) return { view: 'meeting', noteId: safeDecode(meeting[1]), popout };
  const popoutNote = /^\/popout\/(.+)$/.exec(path);
  if (popoutNote) return { view: 'popout', noteId: safeDecode(popoutNote[1]), popout };
  const note = /^\/note\/(.+)$/.exec(path);
  if (note) return { view: 'note', noteId: safeDecode(note[1]), popout };
  return { view: 'notes', noteId: null, popout };
}

function safeDecode(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}
