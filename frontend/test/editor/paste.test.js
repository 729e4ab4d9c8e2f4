// Paste and drop into the editor: the clipboard through the shell, file images, image files and
// WebKit's blob: images.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { JSDOM } from 'jsdom';
import { createSanitizer } from '../../src/common/sanitize.js';
import { droppedImagePaths, fileImagesHtml, fileUrlToPath, imageFilesOf, imagesHtml, imagesLostTheirSource, keepBlobImages, MAX_IMAGE_BYTES, mayBringImages, pastedHtml, readClipboardHtml } from '../../src/editor/paste.js';

const dom = new JSDOM('<!doctype html><body></body>');
const sanitizer = createSanitizer(dom.window);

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

test('paste: meta, style, script, comments and handlers go; file images are read through the shell first', async () => {
  const reads = [];
  const call = async (name, args) => {
    reads.push([name, args]);
    if (name === 'read_local_image_file' && args.path === '/home/u/dot.png') return 'data:image/png;base64,AA==';
    throw new Error('unsupported image ext: txt');
  };
  const paste = (html) => pastedHtml({ clipboardData: { getData: () => html } },
                                     { call, sanitize: sanitizer.html, doc: dom.window.document });
  const cases = [
    ['<meta charset="utf-8"><p>a</p>', '<p>a</p>'],
    ['<!--StartFragment--><b>x</b><!--EndFragment-->', '<b>x</b>'],
    ['<style>p{color:red}</style><p>a</p>', '<p>a</p>'],
    ['<SCRIPT type="x">alert(1)</SCRIPT>ok', 'ok'],
    ['<p>a</p><script>never closed', '<p>a</p>'],
    ['<img src="https://example.com/x.png" onerror="alert(1)">', '<img src="https://example.com/x.png">'],
    ['<a href="javascript:alert(1)">l</a>', '<a>l</a>'],
    ['<p title="on it">text</p>', '<p title="on it">text</p>'],
    ['<img src="file:///home/u/dot.png" onerror="alert(1)">', '<img src="data:image/png;base64,AA==">'],
    ['<img src="file:///home/u/key.txt">', '<img>'],
  ];
  for (const [input, want] of cases) assert.equal(await paste(input), want, input);
  assert.deepEqual(reads.map(([, args]) => args.path), ['/home/u/dot.png', '/home/u/key.txt']);
  assert.equal(await paste(''), null);
});

test('image files of a paste or drop become data: URLs; other files and oversized images do not', async () => {
  const png = new File([Uint8Array.from([0x89, 0x50, 0x4e, 0x47])], 'shot.png', { type: 'image/png' });
  const text = new File(['hello'], 'a.txt', { type: 'text/plain' });
  const svg = new File(['<svg/>'], 'a.svg', { type: 'image/svg+xml' });
  const huge = new File([new Uint8Array(MAX_IMAGE_BYTES + 1)], 'huge.jpg', { type: 'image/jpeg' });
  const files = imageFilesOf({ files: [png, text, svg, huge] });
  assert.deepEqual(files.map((f) => f.name), ['shot.png', 'huge.jpg']);
  assert.deepEqual(imageFilesOf(null), []);
  const { html, tooLarge } = await imagesHtml(files);
  assert.equal(html, '<img src="data:image/png;base64,iVBORw==">');
  assert.deepEqual(tooLarge, ['huge.jpg']);
});

test('a file manager\'s drop: image files among the URI list and the link texts, each once', () => {
  const html = '<a style="x">file:///home/u/Pictures/a%20b.png</a><a>file:///home/u/notes.txt</a> file:///home/u/c.JPG';
  const cases = [
    ['', html, ['/home/u/Pictures/a b.png', '/home/u/c.JPG']],
    ['# comment\r\nfile:///tmp/x.gif\r\nfile:///tmp/y.pdf\r\nhttps://example.com/z.png', '', ['/tmp/x.gif']],
    ['file:///tmp/x.gif', '<a>file:///tmp/x.gif</a>', ['/tmp/x.gif']],
    ['', '<a>https://example.com/pic.png</a>', []],
    [undefined, undefined, []],
  ];
  for (const [list, markup, want] of cases) assert.deepEqual(droppedImagePaths(list, markup), want, `${list} ${markup}`);
});

test('dropped image files are read through the shell; unreadable and oversized ones are named', async () => {
  const answers = {
    '/p/ok.png': 'data:image/png;base64,AAAA',
    '/p/big.jpg': `data:image/jpeg;base64,${'A'.repeat((MAX_IMAGE_BYTES * 4) / 3 + 100)}`,
    '/p/not-image.png': 'data:text/html;base64,PHNjcmlwdD4=',
  };
  const call = async (name, { path }) => {
    assert.equal(name, 'read_local_image_file');
    if (!(path in answers)) throw new Error('No such file or directory');
    return answers[path];
  };
  const warn = console.warn;
  console.warn = () => {};
  try {
    const { html, left } = await fileImagesHtml(['/p/ok.png', '/p/gone.png', '/p/big.jpg', '/p/not-image.png'], call);
    assert.equal(html, '<img src="data:image/png;base64,AAAA">');
    assert.deepEqual(left, ['gone.png', 'big.jpg', 'not-image.png']);
  } finally {
    console.warn = warn;
  }
});

test('blob: images that WebKit put into the text become data: URLs; others are taken out', async () => {
  const image = (src, alt = null) => {
    const attributes = new Map([['src', src]]);
    if (alt) attributes.set('alt', alt);
    const node = { isConnected: true, getAttribute: (n) => attributes.get(n) ?? null, setAttribute: (n, v) => attributes.set(n, v),
                   remove: () => { node.isConnected = false; } };
    return node;
  };
  const images = [image('blob:quorix://localhost/1'), image('blob:quorix://localhost/2', 'huge'),
    image('blob:quorix://localhost/3'), image('blob:quorix://localhost/gone')];
  const blobs = {
    'blob:quorix://localhost/1': new Blob([Uint8Array.from([1, 2, 3])], { type: 'image/png' }),
    'blob:quorix://localhost/2': new Blob([new Uint8Array(MAX_IMAGE_BYTES + 1)], { type: 'image/png' }),
    'blob:quorix://localhost/3': new Blob(['<svg onload=alert(1)>'], { type: 'image/svg+xml' }),
  };
  const root = { querySelectorAll: () => images };
  const { changed, tooLarge } = await keepBlobImages(root, async (url) => {
    if (!(url in blobs)) throw new TypeError('Load failed');
    return blobs[url];
  });
  assert.equal(changed, true);
  assert.deepEqual(tooLarge, ['huge']);
  assert.equal(images[0].getAttribute('src'), 'data:image/png;base64,AQID');
  assert.deepEqual(images.map((i) => i.isConnected), [true, false, false, false]);
  assert.deepEqual(await keepBlobImages({ querySelectorAll: () => [] }), { changed: false, tooLarge: [] });
});

test('only plain typing skips the look for blob: images; whatever may bring one in does not', () => {
  const typing = ['insertText', 'insertCompositionText', 'insertParagraph', 'insertLineBreak',
    'deleteContentBackward', 'deleteContentForward', 'deleteWordBackward', 'deleteByCut', 'deleteByDrag'];
  const mayBring = ['insertFromPaste', 'insertFromDrop', 'insertFromPasteAsQuotation', 'insertReplacementText',
    'historyUndo', 'historyRedo', 'formatBold', 'insertOrderedList', '', undefined, 'somethingNew'];
  for (const inputType of typing) assert.equal(mayBringImages(inputType), false, inputType);
  for (const inputType of mayBring) assert.equal(mayBringImages(inputType), true, String(inputType));
});
