// The benchmark data set: 10,000 notes (by default) in a fresh "quorix.db" laid out as the local
// server keeps it, made the same way every time (a seeded generator): bodies of 1 to 50 KB of
// paragraphs, lists and checklists in English and Chinese words, one note in twenty with an
// image (a data: URL, as the editor stores them), creation and change times spread over two years.
// Usage: node make_notes.mjs DATA_DIR [count]   (DATA_DIR must not hold a quorix.db yet)
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(fileURLToPath(new URL('../../server/package.json', import.meta.url)));
const Database = require('better-sqlite3');

// mulberry32: small, fast and the same on every machine.
export function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const LATIN = ('meeting budget quarterly planning review project launch design customer feedback release '
  + 'roadmap hiring interview travel recipe garden invoice contract draft summary research notes idea '
  + 'apple banana orange coffee morning evening weekly monthly report server window editor search').split(' ');
const CHINESE = '会议 预算 季度 计划 评审 项目 发布 设计 客户 反馈 版本 路线 招聘 面试 旅行 菜谱 花园 发票 合同 草稿 总结 研究 笔记 想法 录音'.split(' ');
export const NOTEBOOKS = ['', 'meetings', 'Work', 'Home', '读书'];
// A 1x1 PNG padded to a photo's size: the bytes do not matter to the list or to search.
const IMAGE = `<p><img src="data:image/png;base64,${'iVBORw0KGgo'.padEnd(24 * 1024, 'A')}" alt=""></p>`;

export function makeNote(random, index) {
  const pick = (list) => list[Math.floor(random() * list.length)];
  const words = (count) => Array.from({ length: count }, () => (random() < 0.3 ? pick(CHINESE) : pick(LATIN))).join(' ');
  const target = 1024 + Math.floor(random() * 49 * 1024);
  const withImage = index % 20 === 7;
  const parts = withImage ? [IMAGE] : [];
  let size = withImage ? IMAGE.length : 0;
  while (size < target) {
    const kind = random();
    const part = kind < 0.7 ? `<p>${words(20 + Math.floor(random() * 60))}</p>`
      : kind < 0.85 ? `<ul>${Array.from({ length: 3 }, () => `<li>${words(6)}</li>`).join('')}</ul>`
        : `<h2>${words(4)}</h2>`;
    parts.push(part);
    size += part.length;
  }
  if (index % 25 === 3) parts.push('<ul data-todo=""><li data-done="false">follow up</li></ul>');
  const created = Date.UTC(2025, 0, 1) + Math.floor(random() * 2 * 365 * 86400000);
  const updated = created + Math.floor(random() * 30 * 86400000);
  return {
    id: `n_${index.toString(16).padStart(32, '0')}`, notebook: pick(NOTEBOOKS), title: `${words(3)} ${index}`,
    body: parts.join(''), created_at: new Date(created).toISOString(), updated_at: new Date(updated).toISOString(),
  };
}

export function makeNotes(dataDir, count = 10000, seed = 20261213) {
  fs.mkdirSync(dataDir, { recursive: true });
  const file = path.join(dataDir, 'quorix.db');
  if (fs.existsSync(file)) throw new Error(`${file} exists already`);
  const db = new Database(file);
  db.exec(`CREATE TABLE notes (
    id TEXT PRIMARY KEY, notebook TEXT NOT NULL, title TEXT NOT NULL, body TEXT NOT NULL,
    created_at TEXT NOT NULL, updated_at TEXT NOT NULL, revision INTEGER NOT NULL DEFAULT 1, trashed_at TEXT)`);
  const insert = db.prepare('INSERT INTO notes (id, notebook, title, body, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)');
  const random = seededRandom(seed);
  let bytes = 0;
  db.transaction(() => {
    for (let i = 0; i < count; i++) {
      const note = makeNote(random, i);
      bytes += Buffer.byteLength(note.body);
      insert.run(note.id, note.notebook, note.title, note.body, note.created_at, note.updated_at);
    }
  })();
  db.close();
  return { file, count, bytes };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [dir, count = '10000'] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node make_notes.mjs DATA_DIR [count]');
    process.exit(2);
  }
  const made = makeNotes(dir, Number(count));
  console.log(`${made.count} notes, ${(made.bytes / 1e6).toFixed(1)} MB of bodies in ${made.file}`);
}
