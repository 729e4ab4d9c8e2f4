/*
 * Reads the HTML flavour of the display's clipboard without blocking. read_html posts the work to
 * the main thread, and start_html_read picks the MIME type and starts an asynchronous read.
 * on_read then splices the clipboard's stream into a growable memory stream, and on_spliced turns
 * the collected bytes into UTF-8 text for the handler. One heap-allocated HtmlRead carries the
 * handler, the type and the memory stream through these callbacks. Each callback adopts it with a
 * unique_ptr and releases it only when handing it on. Each failure path calls the handler with
 * error text.
 */
#include "clipboard.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "clipboard_text.hpp"
#include "main_thread.hpp"

namespace host::gtk {
namespace {

// One read in flight: the answer's handler, the flavour asked for, and the bytes so far.
struct HtmlRead {
  Clipboard::TextHandler done;
  std::string mime_type;
  // An owned reference, set in on_read and released by the destructor.
  GOutputStream* bytes = nullptr;
  ~HtmlRead() {
    if (bytes != nullptr) g_object_unref(bytes);
  }
};

std::string failure(const GError* error) {
  return std::string("the clipboard cannot be read: ") +
         (error != nullptr ? error->message : "unknown error");
}

// The match ignores case and allows parameters: "TEXT/HTML;charset=utf-8" matches, while
// "text/htmlx" does not.
bool is_html_type(std::string_view mime) {
  constexpr std::string_view html = "text/html";
  if (mime.size() < html.size()) return false;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (g_ascii_tolower(mime[i]) != html[i]) return false;
  }
  return mime.size() == html.size() || mime[html.size()] == ';';
}

// Plain "text/html" first, else the first HTML flavour with parameters ("...;charset=utf-8").
std::optional<std::string> html_type_offered(GdkClipboard* clipboard) {
  gsize count = 0;
  const char* const* types =
      gdk_content_formats_get_mime_types(gdk_clipboard_get_formats(clipboard), &count);
  std::optional<std::string> found;
  for (gsize i = 0; i < count; ++i) {
    const std::string_view type = types[i];
    // An exact "text/html" wins even when a flavour with parameters came earlier in the list.
    if (type == "text/html") return std::string(type);
    if (!found && is_html_type(type)) found = std::string(type);
  }
  return found;
}

void on_spliced(GObject* stream, GAsyncResult* result, gpointer data) {
  // Adopts the HtmlRead, so it and its memory stream are freed on every return.
  std::unique_ptr<HtmlRead> read(static_cast<HtmlRead*>(data));
  GError* error = nullptr;
  if (g_output_stream_splice_finish(G_OUTPUT_STREAM(stream), result, &error) < 0) {
    read->done(std::unexpected(failure(error)));
    g_error_free(error);
    return;
  }
  // The splice closed the target, but its collected data is still read from the memory stream
  // here.
  auto* memory = G_MEMORY_OUTPUT_STREAM(read->bytes);
  const std::string_view bytes(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                               g_memory_output_stream_get_data_size(memory));
  read->done(clipboard_text_from_bytes(bytes, read->mime_type));
}

void on_read(GObject* clipboard, GAsyncResult* result, gpointer data) {
  std::unique_ptr<HtmlRead> read(static_cast<HtmlRead*>(data));
  GError* error = nullptr;
  // Null on failure, with error set.
  GInputStream* input =
      gdk_clipboard_read_finish(GDK_CLIPBOARD(clipboard), result, nullptr, &error);
  if (input == nullptr) {
    read->done(std::unexpected(failure(error)));
    g_error_free(error);
    return;
  }
  read->bytes = g_memory_output_stream_new_resizable();
  // The target is copied into a local because read.release() is in the same argument list, and the
  // order in which arguments are evaluated is unspecified.
  GOutputStream* target = read->bytes;
  g_output_stream_splice_async(target, input,
                               GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                        G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                               G_PRIORITY_DEFAULT, nullptr, on_spliced, read.release());
  // The splice holds its own reference to the input and closes it when done, so this reference is
  // dropped here.
  g_object_unref(input);
}

void start_html_read(Clipboard::TextHandler done) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) {
    done(std::unexpected(std::string("the clipboard cannot be read: no display")));
    return;
  }
  GdkClipboard* clipboard = gdk_display_get_clipboard(display);
  std::optional<std::string> type = html_type_offered(clipboard);
  if (!type) {
    // No HTML on offer is an empty success, not an error.
    done(std::string());  // nothing, or no HTML among what the owner offers
    return;
  }
  auto read = std::make_unique<HtmlRead>();
  read->done = std::move(done);
  read->mime_type = *type;
  // wanted points into the HtmlRead's own string, which lives until on_read adopts the object.
  const char* wanted[] = {read->mime_type.c_str(), nullptr};
  gdk_clipboard_read_async(clipboard, wanted, G_PRIORITY_DEFAULT, nullptr, on_read, read.release());
}

}  // namespace

void DisplayClipboard::read_html(TextHandler done) {
  // The GDK work runs on the main thread, so a caller on any thread may ask, and done is called
  // from there.
  run_on_main([done = std::move(done)]() mutable { start_html_read(std::move(done)); });
}

}  // namespace host::gtk
