// Keys, clicks and windows through the test's own X server, as a user's hands would give them.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

export function xInput(display) {
  const run = (program, args) => execFileSync(program, args, { encoding: 'utf8', env: { ...process.env, DISPLAY: display } });
  const input = {
    run,
    type: (text) => run('xdotool', ['type', '--delay', '15', text]),
    key: (...keys) => run('xdotool', ['key', ...keys]),
    // The visible windows of a process, newest last; none while it shows nothing.
    windowsOf(pid) {
      try {
        return run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).trim().split('\n').filter(Boolean);
      } catch {
        return [];
      }
    },
    // The visible window of a process whose title matches the pattern.
    async windowNamed(pid, pattern, timeoutMs = 10000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        for (const id of input.windowsOf(pid)) {
          const name = /= "(.*)"$/m.exec(run('xprop', ['-id', id, '_NET_WM_NAME']))?.[1];
          if (name !== undefined && pattern.test(name)) return id;
        }
        if (Date.now() > deadline) throw new Error(`no window of ${pid} named ${pattern}`);
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    },
    // The whole screen into QUORIX_SCREENSHOTS/<name>.png, when that folder is given.
    screenshot(name) {
      const folder = process.env.QUORIX_SCREENSHOTS;
      if (!folder) return;
      fs.mkdirSync(folder, { recursive: true });
      run('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'x11grab', '-video_size', '1280x800', '-i', `${display}+0,0`,
                     '-frames:v', '1', path.join(folder, `${name}.png`)]);
    },
    focus: (id) => run('xdotool', ['windowfocus', '--sync', id]),
    // A click at a point of the screen.
    click: (x, y) => run('xdotool', ['mousemove', String(x), String(y), 'click', '1']),
  };
  return input;
}

// Where an element of a page sits on the screen, for a window moved to the screen's origin: the
// menubar stands above the page. The point is inside the element, near its top left corner.
export const screenPointOf = (page, selector) => page.evaluate(`(() => {
  const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
  return [Math.round(box.left + 20), Math.round(outerHeight - innerHeight + box.top + 10)]; })()`);
