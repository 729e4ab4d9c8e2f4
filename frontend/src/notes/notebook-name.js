// A notebook name as the user typed it, checked before the server is asked, so the form can say
// at once what is wrong; the server checks the same again.
import { t } from '../i18n/i18n.js';
import { MEETING_NOTEBOOK } from '../store/model.js';

export const MAX_NOTEBOOK_NAME = 100;

// { name } as it will be stored, or { error } to show. `current` is the notebook being renamed.
export function checkNotebookName(typed, notebooks, current = null) {
  const name = String(typed ?? '').normalize('NFC').trim();
  if (name === '') return { error: t('notebook.nameEmpty') };
  if ([...name].length > MAX_NOTEBOOK_NAME) return { error: t('notebook.nameTooLong', { max: MAX_NOTEBOOK_NAME }) };
  if (name === MEETING_NOTEBOOK) return { error: t('notebook.nameReserved', { name }) };
  if (name !== current && notebooks.some((notebook) => notebook.name === name)) return { error: t('notebook.nameExists', { name }) };
  return { name };
}
