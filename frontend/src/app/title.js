// The window's title follows the shown note; "" when none is shown. Asked of the shell only when
// it changes.
import { setWindowTitle } from '../shell/windows.js';

export function windowTitle() {
  let shown = { id: null, title: null };
  return {
    show(id, title) {
      if (shown.id === id && shown.title === title) return;
      shown = { id, title };
      setWindowTitle(id === null ? '' : title);
    },
  };
}
