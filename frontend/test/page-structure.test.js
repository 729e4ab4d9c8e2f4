// The page's modules as a whole: every import finds its module and names, the folders depend on
// each other one way only (the composition in app/ at the top), and the shell's command names
// live in one module. Many modules touch the DOM and are loaded only by the end-to-end tests; a
// broken import there would otherwise show only when the window stays empty.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { COMMANDS } from '../src/shell/commands.js';

const SRC = new URL('../src/', import.meta.url).pathname;
const modules = readdirSync(SRC, { recursive: true })
  .filter((file) => file.endsWith('.js'))
  .map((file) => ({ file, text: readFileSync(path.join(SRC, file), 'utf8') }));

const folderOf = (file) => file.split(path.sep)[0];

// The page's own modules that one imports, with the names it takes from each.
function importsOf({ file, text }) {
  return [...text.matchAll(/^import\s+(?:([^;]*?)\s+from\s+)?'([^']+)';/gm)]
    .filter(([, , from]) => from.startsWith('.'))
    .map(([, clause = '', from]) => ({
      target: path.normalize(path.join(path.dirname(file), from)),
      names: (/\{([^}]*)\}/.exec(clause)?.[1] ?? '').split(',').map((name) => name.trim().split(/\s+as\s+/)[0]).filter(Boolean),
    }));
}

function exportsOf(text) {
  const names = new Set();
  for (const [, name] of text.matchAll(/^export\s+(?:async\s+)?(?:const|let|function\*?|class)\s+([\w$]+)/gm)) names.add(name);
  for (const [, list] of text.matchAll(/^export\s*\{([^}]*)\}/gm)) {
    for (const name of list.split(',')) if (name.trim()) names.add(name.trim().split(/\s+as\s+/).pop());
  }
  return names;
}

test('every import of a page module finds the module and the names it imports', () => {
  const byFile = new Map(modules.map((module) => [module.file, module]));
  const missing = [];
  for (const module of modules) {
    for (const { target, names } of importsOf(module)) {
      const found = byFile.get(target);
      if (!found) {
        missing.push(`${module.file}: no ${target}${existsSync(path.join(SRC, target)) ? ' (not a module)' : ''}`);
        continue;
      }
      const exported = exportsOf(found.text);
      for (const name of names) if (!exported.has(name)) missing.push(`${module.file}: ${target} exports no ${name}`);
    }
  }
  assert.deepEqual(missing, []);
});

test('the folders depend on each other one way: no cycle, and only app/ puts the views together', () => {
  const edges = new Map();
  for (const module of modules) {
    const from = folderOf(module.file);
    for (const { target } of importsOf(module)) {
      const to = folderOf(target);
      if (to === from) continue;
      if (!edges.has(from)) edges.set(from, new Set());
      edges.get(from).add(to);
    }
  }
  const intoApp = [...edges].filter(([, to]) => to.has('app')).map(([from]) => from);
  assert.deepEqual(intoApp, [], 'folders that import app/');

  // A depth-first walk finds a folder on its own path.
  const cycles = [];
  const walk = (folder, trail) => {
    if (trail.includes(folder)) {
      cycles.push([...trail.slice(trail.indexOf(folder)), folder].join(' -> '));
      return;
    }
    for (const next of edges.get(folder) ?? []) walk(next, [...trail, folder]);
  };
  for (const folder of edges.keys()) walk(folder, []);
  assert.deepEqual(cycles, []);
});

test('the shell\'s command names are written only in the module of command names', () => {
  const elsewhere = [];
  for (const { file, text } of modules) {
    if (file === path.join('shell', 'commands.js')) continue;
    for (const name of Object.values(COMMANDS)) {
      if (text.includes(`'${name}'`) || text.includes(`"${name}"`) || text.includes(`\`${name}\``)) elsewhere.push(`${file}: ${name}`);
    }
  }
  assert.deepEqual(elsewhere, []);
  assert.equal(new Set(Object.values(COMMANDS)).size, Object.values(COMMANDS).length, 'each name once');
});
