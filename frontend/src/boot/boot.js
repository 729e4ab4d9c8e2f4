// Runs before the application: words the placeholder in the chosen language, and shows a
// load-failure text with a reload button when a script or style sheet fails to load or the
// application has not replaced the placeholder after 20 seconds.
(function (root) {
  'use strict';
  var SUPPORTED = ['zh-CN', 'en-US'];
  var TEXTS = {
    'zh-CN': { loading: '正在启动…', failed: '应用加载失败。', reload: '重新加载' },
    'en-US': { loading: 'Starting…', failed: 'The application could not be loaded.', reload: 'Reload' },
  };
  var TIMEOUT_MS = 20000;

  // A full code matches first, then the language part of either side ("en-GB" and "en" give en-US).
  function match(code) {
    if (typeof code !== 'string' || code === '') return null;
    var wanted = code.toLowerCase();
    var i;
    for (i = 0; i < SUPPORTED.length; i++) if (SUPPORTED[i].toLowerCase() === wanted) return SUPPORTED[i];
    var part = wanted.split(/[-_]/)[0];
    for (i = 0; i < SUPPORTED.length; i++) if (SUPPORTED[i].toLowerCase().split('-')[0] === part) return SUPPORTED[i];
    return null;
  }

  function param(text, name) {
    var query = text.indexOf('?') >= 0 ? text.slice(text.indexOf('?') + 1) : '';
    try {
      return new URLSearchParams(query).get(name);
    } catch (e) {
      return null;
    }
  }

  // Order: "lang" of the hash's query, of the query, the saved page language, the browser's.
  function chooseLanguage(location, storage, browserLanguage) {
    var saved = null;
    try {
      saved = storage && storage.getItem('quorix_lang');
    } catch (e) {
      saved = null;
    }
    var candidates = [param(location.hash || '', 'lang'), param(location.search || '', 'lang'), saved,
                      browserLanguage];
    for (var i = 0; i < candidates.length; i++) {
      var found = match(candidates[i]);
      if (found) return found;
    }
    return 'en-US';
  }

  function start(window) {
    var document = window.document;
    var storage = null;
    try {
      storage = window.localStorage;
    } catch (e) {
      storage = null;
    }
    var lang = chooseLanguage(window.location, storage, window.navigator && window.navigator.language);
    var texts = TEXTS[lang];
    document.documentElement.lang = lang;
    // The script runs from the head, before the placeholder exists: word it once it does.
    function wordPlaceholder() {
      var text = document.getElementById('boot-text');
      if (text) text.textContent = texts.loading;
    }
    if (document.getElementById('boot-text')) wordPlaceholder();
    else document.addEventListener('DOMContentLoaded', wordPlaceholder);
    var failed = false;

    function showFailure() {
      var placeholder = document.getElementById('boot-placeholder');
      if (failed || !placeholder) return;
      failed = true;
      placeholder.textContent = '';
      var message = document.createElement('p');
      message.className = 'boot-failed';
      message.textContent = texts.failed;
      var button = document.createElement('button');
      button.type = 'button';
      button.textContent = texts.reload;
      button.addEventListener('click', function () { window.location.reload(); });
      placeholder.appendChild(message);
      placeholder.appendChild(button);
    }

    // Load errors of elements do not bubble: listen in the capture phase.
    window.addEventListener('error', function (event) {
      var target = event && event.target;
      var tag = target && target.tagName;
      if (tag === 'SCRIPT' || tag === 'LINK') showFailure();
    }, true);
    window.setTimeout(function () {
      if (document.getElementById('boot-placeholder')) showFailure();
    }, TIMEOUT_MS);
  }

  if (root.document && root.location) start(root);
  else root.quorixBoot = { chooseLanguage: chooseLanguage, start: start, TIMEOUT_MS: TIMEOUT_MS };
})(globalThis);
