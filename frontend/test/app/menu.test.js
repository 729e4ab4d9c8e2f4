// The native menu: its captions in the page's languages, and what its ids do in the page.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { EXTRA_MENU_FIELDS, FORWARDED_MENU_EVENTS, handleMenuId, MENU_FIELDS, menuLabels } from '../../src/app/menu.js';
import { translate } from '../../src/i18n/i18n.js';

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
  // The search and link captions travel after the fixed 30, with the shell's defaults as their
  // Chinese texts.
  assert.deepEqual(EXTRA_MENU_FIELDS, ['editSearchNotes', 'editMakeLink']);
  assert.deepEqual(Object.keys(zh), [...MENU_FIELDS, ...EXTRA_MENU_FIELDS]);
  assert.deepEqual(Object.values(zh), [...DEFAULT_CAPTIONS, '搜索笔记', '添加链接…']);
  assert.equal(Buffer.byteLength(zh.viewSettings), 9);
  const en = menuLabels((key) => translate('en-US', key));
  for (const field of [...MENU_FIELDS, ...EXTRA_MENU_FIELDS]) assert.ok(en[field] && en[field] !== `menu.${field}`, field);
  assert.equal(en.viewSettings, 'Settings\u2026');
});

test('menu ids: each one reaches its action; the four page events; others do nothing', () => {
  const calls = [];
  const actions = {
    newNote: () => calls.push('newNote'), newTodo: () => calls.push('newTodo'), toggleFocus: () => calls.push('focus'),
    showView: (v) => calls.push(`view:${v}`), openSettings: (tab) => calls.push(`settings:${tab}`),
    searchNotes: () => calls.push('search'),
  };
  const target = new EventTarget();
  for (const name of Object.values(FORWARDED_MENU_EVENTS)) target.addEventListener(name, () => calls.push(name));
  const cases = [
    ['new_note', 'newNote'], ['new_todo', 'newTodo'], ['toggle_focus', 'focus'], ['search_notes', 'search'],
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
