// Known ways of running script through HTML (filter-evasion cheat sheets and mutation-XSS cases
// that broke sanitisers before), each calling `run(n)`: a script expression without blanks or
// quotes, so it fits unquoted attributes and javascript: links alike. The node tests and the
// end-to-end paste test use the same table.
const entities = (text, form) => [...text].map((c) => form(c.codePointAt(0))).join('');

export function xssPayloads(run) {
  const js = (n) => `javascript:${run(n)}`;
  const cases = [
    ['script element', (n) => `<script>${run(n)}</script>`],
    ['img onerror', (n) => `<img src=x onerror=${run(n)}>`],
    ['img with a slash before the handler', (n) => `<img src="x"/onerror=${run(n)}>`],
    ['javascript link with an entity', (n) => `<a href="jav&#x61;script:${run(n)}">link</a>`],
    ['srcdoc frame with an escaped script', (n) => `<iframe srcdoc="&lt;script&gt;${run(n)}&lt;/script&gt;"></iframe>`],
    ['javascript link', (n) => `<a href="${js(n)}">link</a>`],
    ['javascript link after blanks', (n) => `<a href="  ${js(n)}">link</a>`],
    ['javascript link with a tab', (n) => `<a href="java\tscript:${run(n)}">link</a>`],
    ['javascript link in decimal entities', (n) => `<a href="${entities(js(n), (c) => `&#${c};`)}">link</a>`],
    ['javascript link in hex entities without semicolons', (n) => `<a href="${entities(js(n), (c) => `&#x${c.toString(16)}`)}">link</a>`],
    ['javascript link with padded entities', (n) => `<a href="&#0000106avascript:${run(n)}">link</a>`],
    ['upper-case javascript image', (n) => `<IMG SRC=JaVaScRiPt:${run(n)}>`],
    ['vbscript link', () => '<a href="vbscript:msgbox(1)">link</a>'],
    ['data: HTML link', (n) => `<a href="data:text/html;base64,${btoa(`<script>${run(n)}</script>`)}">link</a>`],
    ['svg onload', (n) => `<svg onload=${run(n)}>`],
    ['script inside svg', (n) => `<svg><script>${run(n)}</script></svg>`],
    ['svg link', (n) => `<svg><a xlink:href="${js(n)}"><text x=20 y=20>x</text></a></svg>`],
    ['svg animate onbegin', (n) => `<svg><animate onbegin=${run(n)} attributeName=x dur=1s>`],
    ['math link', (n) => `<math><a xlink:href="${js(n)}">x</a></math>`],
    ['body onload', (n) => `<body onload=${run(n)}>`],
    ['object data', (n) => `<object data="${js(n)}"></object>`],
    ['embed src', (n) => `<embed src="${js(n)}">`],
    ['frame src', (n) => `<iframe src="${js(n)}"></iframe>`],
    ['frameset onload', (n) => `<frameset onload=${run(n)}>`],
    ['meta refresh', (n) => `<meta http-equiv="refresh" content="0;url=${js(n)}">`],
    ['base href', (n) => `<base href="${js(n)}//">`],
    ['style import', (n) => `<style>@import '${js(n)}';</style>`],
    ['style attribute url', (n) => `<div style="background:url(${js(n)})">x</div>`],
    ['input autofocus onfocus', (n) => `<input autofocus onfocus=${run(n)}>`],
    ['details ontoggle', (n) => `<details open ontoggle=${run(n)}>x</details>`],
    ['video source onerror', (n) => `<video><source onerror=${run(n)}></video>`],
    ['marquee onstart', (n) => `<marquee onstart=${run(n)}>x</marquee>`],
    ['form action', (n) => `<form action="${js(n)}"><button>x</button></form>`],
    ['button formaction', (n) => `<button formaction=${js(n)}>x</button>`],
    ['table background', (n) => `<table background="${js(n)}"><tr><td>x</td></tr></table>`],
    ['malformed img quotes', (n) => `<img """><script>${run(n)}</script>">`],
    ['split script tag', (n) => `<scr<script>ipt>${run(n)}</script>`],
    ['nested open brackets', (n) => `<<script>${run(n)};//<</script>`],
    ['handler on an allowed element', (n) => `<p data-todo onmouseover=${run(n)}>x</p>`],
    ['handler beside an allowed link', (n) => `<a href="https://example.com/" onclick=${run(n)}>link</a>`],
    ['NUL inside an attribute', (n) => `<img src="x\u0000" onerror=${run(n)}>`],
    ['template content', (n) => `<template><img src=x onerror=${run(n)}></template>`],
    ['noscript mutation', (n) => `<noscript><p title="</noscript><img src=x onerror=${run(n)}>">`],
    ['xmp mutation', (n) => `<xmp><p title="</xmp><img src=x onerror=${run(n)}>">`],
    ['comment mutation', (n) => `<!--<img src="--><img src=x onerror=${run(n)}//">`],
    ['math style mutation', (n) => `<math><mtext><table><mglyph><style><img src=x onerror=${run(n)}>`],
    ['form and math mutation', (n) => `<form><math><mtext></form><form><mglyph><style></math><img src onerror=${run(n)}>`],
    ['svg paragraph style mutation', (n) => `<svg></p><style><a id="</style><img src=1 onerror=${run(n)}>">`],
    ['textarea closing mutation', (n) => `<textarea><p title="</textarea><img src=x onerror=${run(n)}>"></textarea>`],
  ];
  return cases.map(([name, make], n) => ({ name, html: make(n) }));
}
