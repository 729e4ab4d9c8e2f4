#pragma once
// A web view made with WebKitGTK alone, as the baseline the framework is measured against: its own
// custom scheme "bare" serving fixed files, and a script-message handler with reply "bare".
#include <functional>
#include <map>
#include <string>

namespace bench {

using BareMessageHandler = std::function<std::string(const std::string& message)>;

using BareEval = std::function<void(const std::string& script)>;

// Registers the "bare" scheme (files by path) and opens a window loading bare://localhost/<page>.
// Main thread, after GTK has started. The files must outlive the window. Gives a function that
// evaluates a script in the page (main thread).
BareEval open_bare_window(const std::map<std::string, std::string>* files, const std::string& page,
                          BareMessageHandler on_message);

}  // namespace bench
