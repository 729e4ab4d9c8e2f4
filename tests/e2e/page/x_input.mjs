// Keys, clicks and windows through the test's own X server, as a user's hands would give them.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { CALL_LIMIT_MS } from './page_driver.mjs';

// `display`: the X display's name, or a function that answers it once the display runs.
const DRAG_SOURCE = new URL('./drag_files.py', import.meta.url).pathname;

export function xInput(display) {
  const displayOf = typeof display === 'function' ? display : () => display;
  // Bounded: xdotool's --sync waits for ever for a window that never gets there, and a call that
  // blocks the test's thread would stop even the case's own timeout.
  const run = (program, args) => execFileSync(program, args, { encoding: 'utf8', timeout: CALL_LIMIT_MS,
                                                               env: { ...process.env, DISPLAY: displayOf() } });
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
        await sleep(100);
      }
    },
    // The whole screen into QUORIX_SCREENSHOTS/<name>.png, when that folder is given.
    screenshot(name) {
      const folder = process.env.QUORIX_SCREENSHOTS;
      if (!folder) return;
      fs.mkdirSync(folder, { recursive: true });
      run('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'x11grab', '-video_size', '1280x800', '-i', `${displayOf()}+0,0`,
                     '-frames:v', '1', path.join(folder, `${name}.png`)]);
    },
    focus: (id) => run('xdotool', ['windowfocus', '--sync', id]),
    // A click at a point of the screen.
    click: (x, y) => run('xdotool', ['mousemove', String(x), String(y), 'click', '1']),
    // Files dragged as from a file manager (drag_files.py's window) onto an element of `page`, whose
    // window sits at the screen's origin; the hand moves in steps, so GTK sees a drag. Answers the
    // drag source's process, for the caller to end.
    async dragFiles(files, page, selector) {
      const dragger = spawn('/usr/bin/python3', [DRAG_SOURCE, ...files],
                            { env: { ...process.env, DISPLAY: displayOf() }, stdio: ['ignore', 'pipe', 'inherit'] });
      try {
        await new Promise((resolve) => dragger.stdout.once('data', resolve));
        const source = await input.windowNamed(dragger.pid, /^drag-files$/);
        run('xdotool', ['windowmove', '--sync', source, '900', '500']);
        await sleep(300);
        const [tx, ty] = await screenPointOf(page, selector);
        run('xdotool', ['mousemove', '--sync', '1000', '560', 'mousedown', '1']);
        for (const [mx, my] of [[990, 550], [980, 540], [950, 500], [700, 300], [tx + 40, ty + 20], [tx + 30, ty + 10]]) {
          run('xdotool', ['mousemove', '--sync', String(mx), String(my)]);
          await sleep(200);
        }
        run('xdotool', ['mouseup', '1']);
        return dragger;
      } catch (error) {
        dragger.kill();
        throw error;
      }
    },
  };
  return input;
}

// Where an element of a page sits on the screen, for a window moved to the screen's origin: the
// menubar stands above the page. The point is inside the element, near its top left corner.
export const screenPointOf = (page, selector) => page.evaluate(`(() => {
  const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
  return [Math.round(box.left + 20), Math.round(outerHeight - innerHeight + box.top + 10)]; })()`);
