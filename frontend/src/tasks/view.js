// The task view: every to-do list with its items, ticked right here.
import { el } from '../common/dom.js';
import { readInto, viewSection } from '../common/view-section.js';
import { errorText } from '../common/error-text.js';
import { t } from '../i18n/i18n.js';
import { server } from '../server/api.js';
import { noteTitle, pageSource } from '../store/model.js';
import { announceNote, changeNote } from '../store/sync.js';
import { setTodoDone, todoItems } from '../store/todo.js';

// view: { content, banner, openNote(id) } (see app/layout.js).
export async function mountTasksView(view) {
  const section = viewSection(view.content, { class: 'tasks', 'data-role': 'tasks' }, t('view.tasks'));
  const todos = await readInto(section, () => server.listTasks());
  if (!todos) return;
  if (todos.length === 0) section.append(el('p', { class: 'hint', text: t('tasks.empty') }));
  for (const note of todos) section.append(taskList(note, view));
}

function taskList(note, view) {
  return el('div', { class: 'task-list', 'data-task-note': note.id }, [
    el('h3', {}, [el('button', { type: 'button', class: 'link', text: noteTitle(note), onclick: () => view.openNote(note.id) })]),
    el('ul', {}, todoItems(note.body).map((item) => el('li', { class: item.done ? 'done' : '' }, [
      el('label', {}, [
        el('input', { type: 'checkbox', checked: item.done, onchange: (event) => tick(event.target, note, item, view) }),
        el('span', { text: item.text || t('tasks.emptyItem') }),
      ]),
    ]))),
  ]);
}

async function tick(box, note, item, view) {
  const done = box.checked;
  box.closest('li').classList.toggle('done', done);
  try {
    // Ticked on the stored text, so a change another window made meanwhile stays.
    const stored = await changeNote(server, note.id, (fresh) => ({ body: setTodoDone(fresh.body, item.index, done) }));
    Object.assign(note, stored);
    announceNote('saved', stored, pageSource);
  } catch (error) {
    view.banner.show(t('notes.saveFailed', { error: errorText(error) }));
  }
}
