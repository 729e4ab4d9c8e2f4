import assert from 'node:assert/strict';
import { test } from 'node:test';
import { debounced } from '../src/app/debounce.js';
import { exportName, freeFileName, MAX_NAME_BYTES, writeFileBody } from '../src/app/export.js';
import { ADDRS_KEY, BOUND_ID_KEY, lanCandidates, nextWait, probeHealth, resolveLanRoute, scheduleLanRoute } from '../src/app/lan.js';
import { openableLink } from '../src/app/links.js';
import { FORWARDED_MENU_EVENTS, handleMenuId, MENU_FIELDS, menuLabels } from '../src/app/menu.js';
import { fileUrlToPath, imagesLostTheirSource, readClipboardHtml } from '../src/app/paste.js';
import { mainCloser } from '../src/app/popout.js';
import { parseRoute } from '../src/app/route.js';
import { sidecarFailure } from '../src/app/sidecar.js';
import { percent } from '../src/app/storage-settings.js';
import { isPopoutLabel, popoutLabel, popoutOptions } from '../src/app/window-labels.js';
import { translate } from '../src/i18n/i18n.js';

function memoryStorage(initial = {}) {
  const map = new Map(Object.entries(initial));
  return { getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)), map };
}

// The shell's default captions, in field order: the page's Chinese texts must be the same.
const DEFAULT_CAPTIONS = [
  '关于 Quorix', '服务', '隐藏 Quorix', '隐藏其他', '全部显示', '退出 Quorix',
  '文件', '新建笔记', '新建待办列表', '关闭窗口',
  '编辑', '撤销', '重做', '剪切', '复制', '粘贴', '全选',
  '视图', '焦点模式', '笔记', '邮件', '任务', '附件中心', '日历视图', '设置…',
  '窗口', '最小化', '最大化',
  '帮助', '关于 Quorix',
];

test('menu captions: 30 fields in the shell order, a text for each in every language', () => {
  assert.equal(MENU_FIELDS.length, 30);
  assert.equal(new Set(MENU_FIELDS).size, 30);
  const zh = menuLabels((key) => translate('zh-CN', key));
  assert.deepEqual(Object.keys(zh), MENU_FIELDS);
  assert.deepEqual(Object.values(zh), DEFAULT_CAPTIONS);
  assert.equal(Buffer.byteLength(zh.viewSettings), 9);
  const en = menuLabels((key) => translate('en-US', key));
  for (const field of MENU_FIELDS) assert.ok(en[field] && en[field] !== `menu.${field}`, field);
  assert.equal(en.viewSettings, 'Settings\u2026');
});

test('menu ids: each one reaches its action; the four page events; others do nothing', () => {
  const calls = [];
  const actions = {
    newNote: () => calls.push('newNote'), newTodo: () => calls.push('newTodo'), toggleFocus: () => calls.push('focus'),
    showView: (v) => calls.push(`view:${v}`), openSettings: (tab) => calls.push(`settings:${tab}`),
  };
  const target = new EventTarget();
  for (const name of Object.values(FORWARDED_MENU_EVENTS)) target.addEventListener(name, () => calls.push(name));
  const cases = [
    ['new_note', 'newNote'], ['new_todo', 'newTodo'], ['toggle_focus', 'focus'],
    ['goto_note', 'view:notes'], ['goto_mail', 'view:mail'], ['goto_task', 'view:tasks'],
    ['goto_attach', 'view:attachments'], ['goto_calendar', 'view:calendar'],
    ['open_settings', 'settings:general'], ['about', 'settings:about'],
    ['export_pdf', 'quorix:open-pdf'], ['open_ai', 'quorix:open-ai'], ['open_ocr', 'quorix:open-ocr'], ['open_scan', 'quorix:open-scan'],
  ];
  for (const [id, expected] of cases) {
    calls.length = 0;
    assert.equal(handleMenuId(id, actions, target), true, id);
    assert.deepEqual(calls, [expected], id);
  }
  calls.length = 0;
  for (const id of ['quit', 'NEW_NOTE', 'new_note ', '', 'copy', 'toString', 'constructor']) assert.equal(handleMenuId(id, actions, target), false, id);
  assert.deepEqual(calls, []);
});

test('pop-out labels, addresses and options', () => {
  const cases = [
    ['n_0123abc', 'popout-n_0123abc'], ['a-b_C9', 'popout-a-b_C9'], ['a/b c.d', 'popout-a_b_c_d'],
    ['笔记', 'popout-__'], ['', 'popout-'],
  ];
  for (const [id, label] of cases) assert.equal(popoutLabel(id), label, id);
  const options = popoutOptions('a/b', 'Plan', { pathname: '/index.html', search: '?x=1' });
  assert.deepEqual(options, {
    label: 'popout-a_b', url: '/index.html?x=1#/popout/a%2Fb', title: 'Plan', width: 1000, height: 760,
    resizable: true, center: true, dragDropEnabled: false,
  });
  assert.deepEqual(parseRoute('#/popout/a%2Fb', ''), { view: 'popout', noteId: 'a/b', popout: false });
  assert.deepEqual(['popout-1', 'main', 'meeting-1', 'popout'].map(isPopoutLabel), [true, false, false, false]);
});

// A clock that moves only when the closer sleeps.
function closerWith(windows, closesAfterMs, saved = Promise.resolve()) {
  let clock = 0;
  const log = [];
  const open = new Set(windows);
  const asked = new Map();
  const requestClose = mainCloser({
    listLabels: async () => [...open].filter((label) => !(asked.has(label) && clock - asked.get(label) >= closesAfterMs(label))),
    askToClose: async (label) => { log.push(`ask ${label}`); asked.set(label, clock); },
    destroyMain: async () => log.push(`destroy at ${clock}`),
    // What main holds is stored at once; it may end after the pop-outs have gone.
    saveHere: async () => {
      log.push('save');
      await saved;
      log.push('saved');
    },
    sleep: async (ms) => { clock += ms; },
    now: () => clock,
  });
  return { requestClose, log };
}

test('close of main: what main holds is stored, pop-outs are asked to close, main is destroyed when they are gone or after 4 s', async () => {
  const none = closerWith(['main', 'meeting-n1'], () => 0);
  await none.requestClose();
  assert.deepEqual(none.log, ['save', 'saved', 'destroy at 0']);

  const closing = closerWith(['main', 'popout-a', 'popout-b'], (label) => (label === 'popout-a' ? 100 : 300));
  await closing.requestClose();
  assert.deepEqual(closing.log, ['save', 'saved', 'ask popout-a', 'ask popout-b', 'destroy at 300']);

  const stuck = closerWith(['main', 'popout-a'], () => Infinity);
  const first = stuck.requestClose();
  const second = stuck.requestClose();
  await Promise.all([first, second]);
  await stuck.requestClose();
  assert.deepEqual(stuck.log, ['save', 'saved', 'ask popout-a', 'destroy at 4000']);

  // A store still running when the pop-outs are gone is waited for (it is bounded itself).
  let store;
  const slow = closerWith(['main'], () => 0, new Promise((resolve) => { store = resolve; }));
  const closed = slow.requestClose();
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(slow.log, ['save']);
  store();
  await closed;
  assert.deepEqual(slow.log, ['save', 'saved', 'destroy at 0']);
});

test('LAN candidates: only the bound server, with address and port, each once', () => {
  const peers = [
    { server_id: 's1', addr: '192.168.1.5', port: 38080 },
    { server_id: 's2', addr: '192.168.1.6', port: 38080 },
    { server_id: 's1', addr: '', port: 38081 },
    { server_id: 's1', addr: '192.168.1.7' },
    { server_id: 's1', addr: '192.168.1.5', port: 38080 },
    null,
    { server_id: 's1', addr: '10.0.0.2', port: 38085 },
  ];
  assert.deepEqual(lanCandidates(peers, 's1'), ['192.168.1.5:38080', '10.0.0.2:38085']);
  assert.deepEqual(lanCandidates(peers, null), []);
  assert.deepEqual(lanCandidates('not a list', 's1'), []);
});

test('LAN schedule: 30 s after a success; doubling after failures up to 10 minutes', () => {
  const waits = [];
  let wait = null;
  for (const ok of [false, false, false, false, false, false, false, true, false]) {
    wait = nextWait(wait, ok);
    waits.push(wait / 1000);
  }
  assert.deepEqual(waits, [60, 120, 240, 480, 600, 600, 600, 30, 60]);
});

test('LAN route: discovered candidates, then saved ones, probed in order; the first with the bound id wins', async () => {
  const storage = memoryStorage({ [BOUND_ID_KEY]: 's1', [ADDRS_KEY]: JSON.stringify(['10.0.0.9:38080', '192.168.1.5:38080']) });
  const probed = [];
  const answers = { '192.168.1.5:38080': 'other', '10.0.0.2:38085': null, '10.0.0.9:38080': 's1' };
  const probe = async (candidate) => { probed.push(candidate); return answers[candidate]; };
  const discovered = [{ server_id: 's1', addr: '192.168.1.5', port: 38080 }, { server_id: 's1', addr: '10.0.0.2', port: 38085 }];
  const route = await resolveLanRoute({ storage, call: async () => discovered, probe });
  assert.equal(route, '10.0.0.9:38080');
  assert.deepEqual(probed, ['192.168.1.5:38080', '10.0.0.2:38085', '10.0.0.9:38080']);
  assert.deepEqual(JSON.parse(storage.map.get(ADDRS_KEY)), ['10.0.0.9:38080', '192.168.1.5:38080', '10.0.0.2:38085']);

  // A failing discovery gives no candidates of its own; the saved ones are still tried, the last
  // route first.
  probed.length = 0;
  answers['10.0.0.9:38080'] = null;
  answers['10.0.0.2:38085'] = 's1';
  const warn = console.warn;
  console.warn = () => {};
  try {
    assert.equal(await resolveLanRoute({ storage, call: async () => { throw new Error('no daemon'); }, probe }), '10.0.0.2:38085');
  } finally {
    console.warn = warn;
  }
  assert.deepEqual(probed, ['10.0.0.9:38080', '192.168.1.5:38080', '10.0.0.2:38085']);
  // Without a bound id there is nothing to look for.
  assert.equal(await resolveLanRoute({ storage: memoryStorage(), call: async () => discovered, probe }), null);
});

test('LAN probe: /health under /api, the server id, null on a time-out, error or odd answer', async () => {
  const seen = [];
  const answering = async (url) => { seen.push(url); return { ok: true, json: async () => ({ server_id: 's1' }) }; };
  assert.equal(await probeHealth('10.0.0.2:38080', answering), 's1');
  assert.deepEqual(seen, ['http://10.0.0.2:38080/api/health']);
  const hanging = (url, { signal }) => new Promise((_, reject) => signal.addEventListener('abort', () => reject(new Error('aborted'))));
  const started = Date.now();
  assert.equal(await probeHealth('10.0.0.3:38080', hanging, 50), null);
  assert.ok(Date.now() - started < 1000);
  assert.equal(await probeHealth('x', async () => ({ ok: false })), null);
  assert.equal(await probeHealth('x', async () => ({ ok: true, json: async () => ({ status: 'ok' }) })), null);
});

test('LAN schedule runs a resolution, then waits as told, and stops', async () => {
  const results = [null, null, '10.0.0.2:38080'];
  const timers = [];
  const reports = [];
  const stop = scheduleLanRoute((route, wait) => reports.push([route, wait]), {
    resolve: async () => results.shift() ?? null,
    setTimer: (fn, ms) => { timers.push({ fn, ms }); return timers.length; },
    clearTimer: () => {},
  });
  for (let i = 0; i < 3; i++) {
    await new Promise((resolve) => setImmediate(resolve));
    if (i < 2) await timers[i].fn();
  }
  assert.deepEqual(reports, [[null, 60000], [null, 120000], ['10.0.0.2:38080', 30000]]);
  assert.deepEqual(timers.map((t) => t.ms), [60000, 120000, 30000]);
  stop();
});

test('free file names in Downloads', async () => {
  const taken = (names) => async (name) => names.includes(name);
  const hundred = Array.from({ length: 100 }, (_, i) => `plan (${i + 1}).html`);
  const cases = [
    ['plan.html', [], 'plan.html'],
    ['plan.html', ['plan.html'], 'plan (1).html'],
    ['plan.html', ['plan.html', 'plan (1).html', 'plan (2).html'], 'plan (3).html'],
    ['plan.html', ['plan.html', ...hundred], 'plan (1700000000000).html'],
    ['README', ['README'], 'README (1)'],
    ['.profile', ['.profile'], '.profile (1)'],
    ['a.tar.gz', ['a.tar.gz'], 'a.tar (1).gz'],
  ];
  for (const [name, names, expected] of cases) {
    assert.equal(await freeFileName(name, taken(names), () => 1700000000000), expected, `${name} with ${names.length} taken`);
  }
  assert.equal(exportName('a/b: c?', 'Untitled'), 'a_b_ c_.html');
  assert.equal(exportName('  ', 'Untitled'), 'Untitled.html');
  const body = writeFileBody('/d/x.html', new Uint8Array([65, 0, 66]));
  const zero = body.indexOf(0);
  assert.deepEqual(JSON.parse(Buffer.from(body.subarray(0, zero)).toString()), { path: '/d/x.html' });
  assert.deepEqual([...body.subarray(zero + 1)], [65, 0, 66]);
});

test('export names fit one file-system name with any number added, cut on whole characters', () => {
  const bytes = (text) => Buffer.byteLength(text);
  const family = '👨‍👩‍👧';
  const cases = [
    ['84 CJK characters', '会'.repeat(84), '会'.repeat(78)],
    ['emoji', '😀'.repeat(100), '😀'.repeat(58)],
    ['a family emoji is one character', family.repeat(20), family.repeat(13)],
    ['accents stay with their letter', 'e\u0301'.repeat(100), 'e\u0301'.repeat(78)],
    ['short titles are whole', 'Plan 😀', 'Plan 😀'],
    ['a lone half of a pair', 'a\ud83db', 'a_b'],
  ];
  for (const [what, title, stem] of cases) {
    const name = exportName(title, 'Untitled');
    assert.equal(name, `${stem}.html`, what);
    assert.ok(bytes(name.replace('.html', ' (1700000000000).html')) <= MAX_NAME_BYTES, what);
    // The name travels to the shell as JSON text: it must survive it.
    assert.equal(JSON.parse(JSON.stringify(name)), name, what);
    assert.equal(Buffer.from(name).toString(), name, what);
  }
});

test('file URLs of pasted images become paths', () => {
  const cases = [
    ['file:///home/u/a%20b.png', '/home/u/a b.png'],
    ['file://localhost/home/u/x.png', '/home/u/x.png'],
    ['FILE:////tmp//x.png', '/tmp/x.png'],
    ['file:tmp/x.png', '/tmp/x.png'],
    ['file:///tmp/100%.png', '/tmp/100%.png'],
    ['https://example.com/x.png', null],
    ['data:image/png;base64,AA', null],
  ];
  for (const [url, expected] of cases) assert.equal(fileUrlToPath(url), expected, url);
  assert.equal(imagesLostTheirSource('<p><img alt="a"><IMG class=b></p>'), true);
  assert.equal(imagesLostTheirSource('<img alt="a"><img src="file:///x.png">'), false);
  assert.equal(imagesLostTheirSource('<p>no images</p>'), false);
});

test('clipboard: the rich-text reader first, its missing command without a warning, then the HTML reader', async () => {
  const cases = [
    [new Error('Command read_clipboard_richtext not found'), 0],
    [new Error('unknown command read_clipboard_richtext'), 0],
    [new Error('the clipboard is busy'), 1],
  ];
  for (const [error, warnings] of cases) {
    const calls = [];
    const warned = [];
    const call = async (name) => {
      calls.push(name);
      if (name === 'read_clipboard_richtext') throw error;
      return '<img src="file:///x.png">';
    };
    assert.equal(await readClipboardHtml(call, (m) => warned.push(m)), '<img src="file:///x.png">');
    assert.deepEqual(calls, ['read_clipboard_richtext', 'read_clipboard_html']);
    assert.equal(warned.length, warnings, error.message);
  }
  const warned = [];
  assert.equal(await readClipboardHtml(async () => { throw new Error('not built yet'); }, (m) => warned.push(m)), null);
  assert.equal(warned.length, 2);
});

test('links: only http, https and mailto leave the page', () => {
  const cases = [
    ['https://example.com/a?b', 'https://example.com/a?b'], ['HTTP://example.com', 'http://example.com/'],
    ['mailto:a@example.com', 'mailto:a@example.com'], ['javascript:alert(1)', null], ['file:///etc/passwd', null],
    ['quorix://localhost/index.html', null], ['/relative', null], ['', null],
  ];
  for (const [href, expected] of cases) assert.equal(openableLink(href), expected, href);
});

test('the server start failure text: the global when it is a non-empty text, else the session copy', () => {
  const session = memoryStorage({ 'quorix.desktop.sidecarFailed': 'node missing' });
  const cases = [
    ['port range exhausted', session, 'port range exhausted'],
    ['  ', session, 'node missing'],
    [undefined, session, 'node missing'],
    [42, memoryStorage(), null],
    [undefined, { getItem() { throw new Error('denied'); } }, null],
  ];
  for (const [global, storage, expected] of cases) assert.equal(sidecarFailure(global, storage), expected);
});

test('typing is saved once it pauses; flush saves at once; nothing pending, nothing saved', () => {
  let now = 0;
  const timers = new Map();
  let next = 1;
  const fake = {
    setTimeout: (fn, ms) => { timers.set(next, { fn, at: now + ms }); return next++; },
    clearTimeout: (id) => timers.delete(id),
  };
  const advance = (ms) => {
    now += ms;
    for (const [id, timer] of [...timers]) if (timer.at <= now) { timers.delete(id); timer.fn(); }
  };
  let saves = 0;
  const save = debounced(() => { saves += 1; }, 600, fake);
  save(); advance(300); save(); advance(300); save(); advance(599);
  assert.equal(saves, 0);
  advance(1);
  assert.equal(saves, 1);
  save();
  save.flush();
  assert.equal(saves, 2);
  save.flush();
  advance(1000);
  assert.equal(saves, 2);
});

test('migration progress in percent', () => {
  const cases = [[{ copied: 0, total: 0 }, 0], [{ copied: 50, total: 200 }, 25], [{ copied: 199, total: 200 }, 99],
                 [{ copied: 300, total: 200 }, 100], [null, 0]];
  for (const [progress, expected] of cases) assert.equal(percent(progress), expected);
});

test('the folder picker: a path, the first of a list, null on cancel', async () => {
  const { pickFolder } = await import('../src/app/storage-settings.js');
  const asked = [];
  const answering = (answer) => async (name, args) => { asked.push([name, args.options.directory]); return answer; };
  assert.equal(await pickFolder(answering('/data/new')), '/data/new');
  assert.equal(await pickFolder(answering(['/data/a', '/data/b'])), '/data/a');
  assert.equal(await pickFolder(answering(null)), null);
  assert.equal(await pickFolder(answering('')), null);
  assert.deepEqual(asked[0], ['plugin:dialog|open', true]);
});
