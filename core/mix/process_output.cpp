#include "core/mix/process_output.hpp"

#include <gio/gio.h>

#include <memory>

namespace core {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using Bytes = std::unique_ptr<GBytes, BytesUnref>;

std::string text_of(GBytes* bytes) {
  if (bytes == nullptr) return {};
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return std::string(data == nullptr ? "" : data, size);
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process_output(const std::string& program,
                                                             const std::vector<std::string>& args) {
  std::vector<const gchar*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(program.c_str());
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);

  // No stdin flag: the child reads /dev/null, so a prompt can never wait for input.
  GError* raw_error = nullptr;
  std::unique_ptr<GSubprocess, ObjectUnref> process(
      g_subprocess_newv(argv.data(),
                        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                      G_SUBPROCESS_FLAGS_STDERR_PIPE),
                        &raw_error));
  std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (!process) return std::unexpected(error ? error->message : "spawn failed");

  // Both pipes are drained together, so a child that fills one of them never blocks.
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  raw_error = nullptr;
  gboolean communicated =
      g_subprocess_communicate(process.get(), nullptr, nullptr, &out, &err, &raw_error);
  Bytes out_owner(out);
  Bytes err_owner(err);
  error.reset(raw_error);
  if (!communicated) {
    // The pipes broke; the child's end is still awaited so no zombie is left.
    g_subprocess_wait(process.get(), nullptr, nullptr);
  }

  ProcessOutput result;
  result.success = communicated && g_subprocess_get_if_exited(process.get()) &&
                   g_subprocess_get_exit_status(process.get()) == 0;
  result.stdout_bytes = text_of(out);
  result.stderr_bytes = text_of(err);
  return result;
}

}  // namespace core
