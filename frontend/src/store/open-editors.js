// Editors open in this page, by note id: text added to a note goes through its editor, so the
// editor's own saves cannot drop it. An editor registers { append(html) } while it is mounted.
export const openEditors = new Map();
