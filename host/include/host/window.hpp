#pragma once
// A window of the application, known by its label. Every operation may be called from any thread:
// off the main thread it is posted to the main loop and returns at once. Operations on a window
// that no longer exists do nothing.
#include <string>
#include <string_view>

namespace host {

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Runs a script in the window's page; never waits for its result, errors are dropped.
  virtual void eval_script(std::string script) = 0;
  virtual void set_title(std::string title) = 0;
  // Asks the window to close: a fresh close request that the run-event hook may hold again.
  virtual void close() = 0;
  // Destroys the window without a close request.
  virtual void destroy() = 0;
};

}  // namespace host
