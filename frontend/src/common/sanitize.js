// The one gate for HTML that comes from outside the page's own code: stored note bodies, pasted
// and dropped HTML, bodies from a LAN server. Whatever runs in this page holds the whole bridge
// to the shell, so only what the editor itself makes survives: its elements and attributes, links
// to the web and to mail, images from the web or as data URLs of images. No script, handler,
// frame, object, form, style, meta or base; names and titles are never HTML at all (set as text).
import createDOMPurify from 'dompurify';

export const ALLOWED_TAGS = [
  'a', 'b', 'blockquote', 'br', 'caption', 'code', 'del', 'div', 'em', 'h1', 'h2', 'h3', 'h4', 'h5',
  'h6', 'hr', 'i', 'img', 'li', 'ol', 'p', 'pre', 's', 'span', 'strike', 'strong', 'sub', 'sup',
  'table', 'tbody', 'td', 'tfoot', 'th', 'thead', 'tr', 'u', 'ul',
];

// The checklist's marks (data-todo, data-done) and the line a recording adds (data-attachment).
export const ALLOWED_ATTR = [
  'alt', 'colspan', 'data-attachment', 'data-done', 'data-todo', 'height', 'href', 'rowspan', 'src',
  'title', 'width',
];

const LINK = /^(?:https?:|mailto:)/i;
// An address the sanitiser keeps as a link: the web's or mail's.
export const isLinkAddress = (href) => LINK.test(String(href));
const IMAGE = /^(?:https?:|data:image\/(?:png|jpeg|gif|webp|bmp|tiff|svg\+xml)[;,])/i;

const CONFIG = {
  ALLOWED_TAGS,
  ALLOWED_ATTR,
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
  ALLOW_UNKNOWN_PROTOCOLS: false,
};

// A sanitiser bound to one window's DOM (the page's own, or a test's).
export function createSanitizer(window) {
  const purify = createDOMPurify(window);
  // Stricter than a URI check: a link goes to the web or to mail, an image is one.
  purify.addHook('uponSanitizeAttribute', (node, data) => {
    if (data.attrName === 'href') data.keepAttr = LINK.test(data.attrValue);
    else if (data.attrName === 'src') data.keepAttr = node.nodeName === 'IMG' && IMAGE.test(data.attrValue);
  });
  return {
    // The safe nodes, to put into the page as they are (no second parse).
    // A frameset document has no body to take nodes from: nothing is left of it.
    fragment: (html) => purify.sanitize(String(html ?? ''), { ...CONFIG, RETURN_DOM_FRAGMENT: true })
      ?? window.document.createDocumentFragment(),
    // The safe HTML as text, for the editor's insertHTML.
    html: (html) => purify.sanitize(String(html ?? ''), CONFIG),
  };
}

let pageSanitizer = null;
const page = () => (pageSanitizer ??= createSanitizer(globalThis));

export const sanitizedFragment = (html) => page().fragment(html);
export const sanitizedHtml = (html) => page().html(html);

// HTML parsed without being shown: a template's content runs no script and loads nothing, so a
// note's or a paste's HTML may be read or rewritten here; it reaches the page only through the
// sanitiser above.
export function inertContent(html, doc = globalThis.document) {
  const template = doc.createElement('template');
  template.innerHTML = String(html ?? '');
  return template.content;
}
