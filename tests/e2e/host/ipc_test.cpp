// Commands through the real bridge: JSON, raw-byte and error answers, task answers, the app
// scheme, and page input that is malformed or hostile.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "host/runtime.hpp"
#include "tests/e2e/support/harness.hpp"

namespace {

using host::CommandMessage;
using host::Json;

// Byte i is i % 251, the same rule as the page's `pattern`. For example, bytes 0 to 250 count up,
// byte 251 is 0 again and byte 255 is 4, so a shifted or dropped byte is caught.
host::Bytes pattern_bytes(std::size_t n) {
  host::Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

// Registered with the builder and default-built, so the `state` command reads 41, which the page
// expects.
struct Counter {
  int value = 41;
};
// Never passed to `manage`, so reading it as state must fail, and its error text reaches the page.
struct NeverManaged {};

// The test's command hook. It returns true when it took the command and false otherwise, and the
// page expects an unknown name to be rejected with "Command … not found". Each taken branch
// answers through the resolver, except `drop`, `throws` and `task_throws`, which test what the
// shell does when no answer comes.
bool test_commands(CommandMessage& m) {
  // The thread that runs the hook. The `task` command compares its worker's thread with this one
  // and reports the result as `on_main`.
  const std::thread::id main_thread = std::this_thread::get_id();
  if (m.name == "echo") {
    // The payload is read as JSON, and the page expects the answer's members in key order rather
    // than the order it sent them.
    m.resolver.resolve(std::get<Json>(m.payload));
  } else if (m.name == "ordered") {
    // An ordered answer keeps insertion order: zeta before alpha, and y before b inside alpha. The
    // page checks that this order survives, unlike the sorted order from `echo`.
    m.resolver.resolve_ordered(host::OrderedJson{{"zeta", 1}, {"alpha", {{"y", 2}, {"b", 3}}}});
  } else if (m.name == "bytes_answer") {
    // A missing `n` gives 0 and so an empty byte answer. The page asks for 300000 bytes and for 0.
    m.resolver.resolve_bytes(pattern_bytes(std::get<Json>(m.payload).value("n", 0u)));
  } else if (m.name == "bytes_echo") {
    // The payload is bytes when the page sent a Uint8Array, an ArrayBuffer or base64 `bytes`, and
    // JSON otherwise. A JSON payload is refused with a plain error.
    if (auto* bytes = std::get_if<host::Bytes>(&m.payload))
      m.resolver.resolve_bytes(*bytes);
    else
      m.resolver.reject("bytes_echo wants bytes");
  } else if (m.name == "fail") {
    // Non-ASCII text and quotes check that the rejection reaches the page as the same plain
    // string.
    m.resolver.reject("it failed: ünïcode 中文 \"quoted\"");
  } else if (m.name == "task") {
    // The hook returns first; the answer comes later from a worker of the runtime.
    host::spawn_task([resolver = m.resolver, main_thread] {
      // The delay makes the answer arrive well after the hook has returned true.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // The resolver was copied into the task and is resolved on the runtime's worker, and the
      // page expects on_main to be false.
      resolver.resolve(Json{{"on_main", std::this_thread::get_id() == main_thread}});
    });
  } else if (m.name == "task_throws") {
    // A task that throws on a worker must not end the shell; its dropped resolver still answers.
    host::spawn_task([resolver = m.resolver] { throw std::runtime_error("worker boom"); });
  } else if (m.name == "drop") {
    // Takes the command and lets the resolver go without an answer.
  } else if (m.name == "throws") {
    // The exception leaves the hook, and the page expects "command throws failed: boom" in reply.
    throw std::runtime_error("boom");
  } else if (m.name == "state") {
    // Finds the Counter registered by `configure`.
    auto counter = host::read_state_arg<Counter>(m);
    // This read fails because NeverManaged was never registered.
    auto missing = host::read_state_arg<NeverManaged>(m);
    // counter gives 41 when found and -1 otherwise. missing gives the error text, which the page
    // expects to contain "state not managed", or an empty string if the read did succeed.
    m.resolver.resolve(Json{{"counter", counter ? (*counter)->value : -1},
                            {"missing", missing ? "" : missing.error()}});
  } else if (m.name == "label") {
    // The label of the window that sent the command. Here that is always "main", the only window.
    m.resolver.resolve(m.window_label);
  } else {
    // Leaves the command untaken, so the shell's own "not found" answer reaches the page.
    return false;
  }
  return true;
}

// The checks run one after another against the real bridge. `raw` posts straight to the WebKit
// message handler, which lets the page send malformed, tokenless or byte-id messages, and its
// answer comes back as JSON text with `ok`, `err` or `bytes`. A raw message that must be answered
// carries the token from `bridge_token`. Any other raw message must be refused. The page ends with
// `t.finish()`.
constexpr const char* kPage = R"js(
const raw = (message) => window.webkit.messageHandlers.quorix_ipc.postMessage(message);
// Raw messages that are meant to be answered carry the window's token, as the page side's do.
const token = await ipc.invoke("bridge_token");
const bytesOf = (buffer) => Array.from(new Uint8Array(buffer));
const pattern = (n) => Array.from({ length: n }, (_, i) => i % 251);

await t.check("scripts evaluated before the page existed ran in it, in order", async () => {
  for (let i = 0; i < 100 && !window.__early; ++i) await new Promise((r) => setTimeout(r, 20));
  return t.equal(window.__early, ["first", "second"]);
});

await t.check("json answers", async () => {
  // Members come back in key order.
  const value = { a: 1, list: [1, 2.5, { x: null }], s: "中文 ü", yes: true };
  t.equal(await ipc.invoke("echo", { yes: true, s: "中文 ü", list: [1, 2.5, { x: null }], a: 1 }), value);
  t.equal(await ipc.invoke("echo"), {}, "no arguments");
  // An ordered answer keeps its own member order all the way to the page.
  const ordered = await ipc.invoke("ordered", {});
  t.equal([Object.keys(ordered), Object.keys(ordered.alpha)], [["zeta", "alpha"], ["y", "b"]],
          "ordered members");
});

await t.check("byte answers arrive as ArrayBuffer", async () => {
  const big = await ipc.invoke("bytes_answer", { n: 300000 });
  if (!(big instanceof ArrayBuffer)) throw "not an ArrayBuffer: " + Object.prototype.toString.call(big);
  t.equal(big.byteLength, 300000, "length");
  const view = new Uint8Array(big);
  for (let i = 0; i < view.length; ++i) if (view[i] !== i % 251) throw "byte " + i + " differs";
  const empty = await ipc.invoke("bytes_answer", { n: 0 });
  t.equal([empty instanceof ArrayBuffer, empty.byteLength], [true, 0], "empty answer");
});

await t.check("byte payloads arrive exactly", async () => {
  const all = Uint8Array.from({ length: 1000 }, (_, i) => (i * 7) % 256);
  t.equal(bytesOf(await ipc.invoke("bytes_echo", all)), bytesOf(all), "Uint8Array");
  t.equal(bytesOf(await ipc.invoke("bytes_echo", all.buffer)), bytesOf(all), "ArrayBuffer");
  const part = all.subarray(3, 8);  // a view with an offset sends only its own bytes
  t.equal(bytesOf(await ipc.invoke("bytes_echo", part)), bytesOf(part), "subarray");
  t.equal(bytesOf(await ipc.invoke("bytes_echo", new Uint8Array(0))), [], "empty");
});

await t.check("errors reject with the plain text", async () => {
  const error = await t.rejection(ipc.invoke("fail", {}));
  t.equal([typeof error, error], ["string", "it failed: ünïcode 中文 \"quoted\""]);
});

await t.check("unknown command", async () =>
  t.equal(await t.rejection(ipc.invoke("no_such_thing", {})), "Command no_such_thing not found"));

await t.check("task answers after the hook returned", async () =>
  t.equal(await ipc.invoke("task", {}), { on_main: false }));

await t.check("a dropped resolver rejects", async () =>
  t.equal(await t.rejection(ipc.invoke("drop", {})), "command drop gave no answer"));

await t.check("a throwing command rejects", async () =>
  t.equal(await t.rejection(ipc.invoke("throws", {})), "command throws failed: boom"));

await t.check("a task that throws rejects and the shell lives on", async () => {
  t.equal(await t.rejection(ipc.invoke("task_throws", {})), "command task_throws gave no answer");
  t.equal(await ipc.invoke("task", {}), { on_main: false }, "a later task");
});

await t.check("registered state reaches commands", async () => {
  const answer = await ipc.invoke("state", {});
  t.equal(answer.counter, 41, "registered value");
  if (!answer.missing.includes("state not managed")) throw "missing state: " + answer.missing;
});

await t.check("the sending window's label", async () =>
  t.equal(await ipc.invoke("label", {}), "main"));

await t.check("answer bytes can be fetched once", async () => {
  const reply = JSON.parse(await raw(JSON.stringify({ kind: "invoke", token, name: "bytes_answer", args: { n: 10 } })));
  const url = "quorix://localhost/__quorix__/bytes/" + reply.bytes;
  const first = await fetch(url);
  t.equal([first.status, bytesOf(await first.arrayBuffer())], [200, pattern(10)], "first fetch");
  t.equal((await fetch(url)).status, 404, "second fetch");
  t.equal((await fetch("quorix://localhost/__quorix__/bytes/0123")).status, 404, "unknown id");
});

await t.check("malformed messages are rejected", async () => {
  const cases = [
    [42, "malformed IPC message: expected a JSON text"],
    [{ kind: "invoke" }, "malformed IPC message: expected a JSON text"],
    ["not json", "malformed IPC message: not valid JSON"],
    ["[1]", "malformed IPC message: expected an object"],
    ['{"kind":"other"}', 'malformed IPC message: `kind` must be "invoke" or "emit"'],
    ['{"kind":"invoke"}', "malformed IPC message: the command name must be a string"],
    ['{"kind":"invoke","name":7}', "malformed IPC message: the command name must be a string"],
    ['{"kind":"invoke","name":"echo","args":[1]}', "malformed IPC message: `args` must be an object"],
    ['{"kind":"invoke","name":"echo","args":{},"bytes":""}', "malformed IPC message: a command has either `args` or `bytes`, not both"],
    ['{"kind":"invoke","name":"echo","bytes":"@@@@"}', "malformed IPC message: `bytes` must be base64 text"],
    ['{"kind":"invoke","name":"echo","bytes":"AA="}', "malformed IPC message: `bytes` must be base64 text"],
    ['{"kind":"invoke","name":"echo","bytes":"A=AA"}', "malformed IPC message: `bytes` must be base64 text"],
    // Padding bits that are not zero: strict base64 has one spelling per byte string.
    ['{"kind":"invoke","name":"echo","bytes":"AB=="}', "malformed IPC message: `bytes` must be base64 text"],
    ['{"kind":"invoke","name":"echo","bytes":"AAF="}', "malformed IPC message: `bytes` must be base64 text"],
    // 257 levels: the message object, `args` and 255 arrays.
    ['{"kind":"invoke","name":"echo","args":{"v":' + "[".repeat(255) + "]".repeat(255) + "}}",
     "malformed IPC message: nested deeper than 256 levels"],
    ['{"kind":"invoke","name":"echo","bytes":5}', "malformed IPC message: `bytes` must be base64 text"],
    ['{"kind":"invoke","name":"echo","args":{"s":"\\ud800"}}', "malformed IPC message: not valid JSON"],
    ['{"kind":"emit","event":"bad name!"}', "invalid event name `bad name!`: use letters, digits, `-`, `/`, `:` and `_` only"],
    ['{"kind":"emit"}', "malformed IPC message: the event name must be a string"],
    ["[".repeat(200000) + "]".repeat(200000), "malformed IPC message: nested deeper than 256 levels"],
  ];
  const wrong = [];
  for (const [message, expected] of cases) {
    const answer = JSON.parse(await raw(message));
    if (answer.err !== expected) wrong.push([String(message).slice(0, 60), answer]);
  }
  if (wrong.length) throw JSON.stringify(wrong);
  // A lone surrogate is not text: JSON.stringify escapes it and the shell refuses it.
  t.equal(await t.rejection(ipc.invoke("echo", { s: "a\ud800b" })),
          "malformed IPC message: not valid JSON", "lone surrogate");
  const rawSurrogate = JSON.parse(await raw('{"kind":"invoke","token":"' + token + '","name":"echo","args":{"s":"a\ud800b"}}'));
  if (!(rawSurrogate.err === "malformed IPC message: not valid JSON" || (rawSurrogate.ok && rawSurrogate.ok.s === "a\ufffdb")))
    throw "unescaped lone surrogate: " + JSON.stringify(rawSurrogate);
  t.equal(await ipc.invoke("echo", { still: "working" }), { still: "working" }, "after the bad input");
  // The edges that are still accepted: 256 levels, and padding with zero bits.
  const deepest = JSON.parse(await raw('{"kind":"invoke","token":"' + token + '","name":"echo","args":{"v":' +
                                       "[".repeat(254) + "]".repeat(254) + "}}"));
  t.equal(JSON.stringify(deepest.ok.v), "[".repeat(254) + "]".repeat(254), "256 levels");
  const padded = [];
  for (const text of ["AA==", "AAE=", "/w=="]) {
    const reply = JSON.parse(await raw(JSON.stringify({ kind: "invoke", token, name: "bytes_echo", bytes: text })));
    padded.push(bytesOf(await (await fetch("quorix://localhost/__quorix__/bytes/" + reply.bytes)).arrayBuffer()));
  }
  t.equal(padded, [[0], [0, 1], [255]], "zero padding bits");
});

// WebKit lets every frame of the page post to the handler; only the page side of the top
// document holds the token, and a message without it gets nothing but the refusal.
await t.check("a message without the window's token is refused", async () => {
  const refused = "refused: the message does not come from the top document of the window's page";
  const cases = [
    { kind: "invoke", name: "echo", args: { a: 1 } },
    { kind: "invoke", token: "", name: "echo", args: { a: 1 } },
    { kind: "invoke", token: token.replace(/.$/, (c) => (c === "0" ? "1" : "0")), name: "echo", args: {} },
    { kind: "invoke", token: token + "0", name: "echo", args: {} },
    { kind: "invoke", token: 7, name: "echo", args: {} },
    { kind: "emit", event: "quorix://close-requested", payload: { label: "main" } },
  ];
  const answers = [];
  for (const message of cases) answers.push(JSON.parse(await raw(JSON.stringify(message))));
  t.equal(answers, cases.map(() => ({ err: refused })), "answers");
  t.equal(await ipc.invoke("echo", { a: 1 }), { a: 1 }, "the page side still works");
});

// The bridge's own emit is the event group's emit: no grant, no event.
await t.check("emit needs the same grant as the event group's emit", async () => {
  t.equal(await t.rejection(ipc.emit("quorix://close-requested", { label: "main" })),
          'plugin:event|emit not allowed: the command is not granted to any window');
});

await t.check("assets are served by exact key", async () => {
  const root = await fetch("quorix://localhost/");
  const text = await root.text();
  t.equal([root.status, root.headers.get("content-type"), text.includes("harness.js")],
          [200, "text/html; charset=utf-8", true], "root");
  t.equal(root.headers.get("content-security-policy"), null, "no policy header");
  const data = await fetch("/data/values.json");
  t.equal([data.status, data.headers.get("content-type"), await data.json()],
          [200, "application/json", { v: [1, 2, 3] }], "json file");
  t.equal((await fetch("/missing.js")).status, 404, "unknown key");
  t.equal((await fetch("/data/values.json?x=1")).status, 200, "query ignored");
});

await t.check("only the internal bridge object is global", async () => {
  const names = Object.getOwnPropertyNames(window).filter((n) => /quorix|tauri|__ipc/i.test(n));
  t.equal(names, ["__QUORIX_IPC__"], "globals");
  const before = window.__QUORIX_IPC__;
  try { window.__QUORIX_IPC__ = {}; } catch (e) { /* strict mode */ }
  try { before.invoke = null; } catch (e) { /* frozen */ }
  t.equal([window.__QUORIX_IPC__ === before, typeof before.invoke], [true, "function"], "untouched");
});

await t.check("the microphone can be recorded", async () => {
  t.equal(window.isSecureContext, true, "secure context");
  const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  const tracks = stream.getAudioTracks().length;
  stream.getTracks().forEach((track) => track.stop());
  return t.equal(tracks, 1, "audio tracks");
});

await t.finish();
)js";

TEST(HostIpc, CommandsAnswersAndMalformedInput) {
  e2e::AppSpec spec;
  spec.files["/index.html"] = e2e::page(kPage);
  // Served for the asset check, which expects it with the application/json type, both with and
  // without a query string.
  spec.files["/data/values.json"] = R"({"v":[1,2,3]})";
  spec.commands = test_commands;
  // Registers a default-built Counter, whose value of 41 is what the `state` check reads back.
  spec.configure = [](host::Builder& builder) { builder.manage<Counter>(); };
  // The window has just been created: its page does not exist yet.
  spec.setup = [](host::AppHandle& app) {
    // These run in the setup, before the page exists. The page waits up to 100 times 20 ms for
    // both values, and expects them in this order.
    app.find_window("main")->eval_script("window.__early = ['first']");
    app.find_window("main")->eval_script("window.__early.push('second')");
  };
  spec.env["QUORIX_MOCK_CAPTURE_DEVICES"] = "1";  // no sound card under Xvfb
  // Runs until the page finishes or a timeout ends the run, and returns the exit code and the
  // check results.
  e2e::Outcome out = e2e::run_app(std::move(spec));

  EXPECT_FALSE(out.timed_out);
  EXPECT_EQ(out.exit_code, 0);
  // Each name must match the name of a `t.check` in the page exactly. There are 19 here, one for
  // each check.
  out.expect_passed(
      {"scripts evaluated before the page existed ran in it, in order", "json answers",
       "byte answers arrive as ArrayBuffer", "byte payloads arrive exactly",
       "errors reject with the plain text", "unknown command",
       "task answers after the hook returned", "a dropped resolver rejects",
       "a throwing command rejects", "a task that throws rejects and the shell lives on",
       "the sending window's label", "registered state reaches commands",
       "answer bytes can be fetched once", "malformed messages are rejected",
       "a message without the window's token is refused",
       "emit needs the same grant as the event group's emit", "assets are served by exact key",
       "only the internal bridge object is global", "the microphone can be recorded"});
  // Fails on any check that reported a failure, including any not in the list above.
  out.expect_no_failure();
}

}  // namespace
