/*
 * Wraps a libpulse threaded main loop and context, and reads the default sink through two
 * introspection requests. open starts the loop, connects, and waits until the context is ready or
 * has failed; every libpulse call made from another thread holds Lock. Callbacks run on the loop's
 * thread and call notify, which bumps a generation counter under mutex_ and wakes wait_until;
 * wait_until re-checks its condition under the loop lock after each bump, until the deadline.
 * query_default_sink first asks the server for the default sink's name, then for that sink's info,
 * and finish waits for each request and cancels it on time-out.
 */
#include "platform/linux/pulse_connection.hpp"

#include <string_view>

namespace platform {
namespace {

// True once waiting is over: at READY, or at a state such as FAILED or TERMINATED from which the
// context never becomes ready; open tells the two apart afterwards.
bool context_settled(pa_context* context) {
  const pa_context_state_t state = pa_context_get_state(context);
  return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

// Unknown and unlisted port types fall back to Other; the four telephony-style types all count as
// Headset.
core::OutputPort port_of(std::uint32_t type) {
  switch (type) {
    case PA_DEVICE_PORT_TYPE_UNKNOWN:
      return core::OutputPort::Other;
    case PA_DEVICE_PORT_TYPE_SPEAKER:
      return core::OutputPort::Speaker;
    case PA_DEVICE_PORT_TYPE_HEADPHONES:
      return core::OutputPort::Headphones;
    case PA_DEVICE_PORT_TYPE_HEADSET:
    case PA_DEVICE_PORT_TYPE_HANDSET:
    case PA_DEVICE_PORT_TYPE_EARPIECE:
    case PA_DEVICE_PORT_TYPE_HANDSFREE:
      return core::OutputPort::Headset;
    case PA_DEVICE_PORT_TYPE_HDMI:
      return core::OutputPort::Hdmi;
    case PA_DEVICE_PORT_TYPE_USB:
      return core::OutputPort::Usb;
    case PA_DEVICE_PORT_TYPE_BLUETOOTH:
      return core::OutputPort::Bluetooth;
    case PA_DEVICE_PORT_TYPE_NETWORK:
      return core::OutputPort::Network;
    default:
      return core::OutputPort::Other;
  }
}

// A missing proplist or a missing key gives an empty string, so the device fields never hold a
// null.
std::string property(const pa_proplist* properties, const char* key) {
  const char* value = properties == nullptr ? nullptr : pa_proplist_gets(properties, key);
  return value == nullptr ? std::string() : std::string(value);
}

// One introspection request: its callback fills the result on the loop's thread.
struct SinkQuery {
  PulseConnection* connection = nullptr;
  // Set by a callback on the loop's thread and read by the waiter only with the loop locked.
  bool done = false;
  bool found = false;
  std::string name;
  DefaultSink sink;
};

// Waits for the operation; a late answer must find nobody, so a time-out cancels it.
bool finish(PulseConnection& connection, pa_operation* operation, const bool& done,
            Deadline deadline) {
  if (operation == nullptr) return true;  // the context has failed; nothing will come
  // Also stops waiting when the context fails, because a failed context answers nothing.
  const bool settled = connection.wait_until(
      [&] { return done || !PA_CONTEXT_IS_GOOD(pa_context_get_state(connection.context())); },
      deadline);
  PulseConnection::Lock lock(connection);
  // Done with the loop locked, so the callback has either already run or will not run, and cannot
  // write into the caller's SinkQuery after it is gone.
  if (!done) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  return settled;
}

}  // namespace

std::expected<std::unique_ptr<PulseConnection>, PulseFailure> PulseConnection::open(
    Deadline deadline) {
  // Every failure below returns early, and the destructor then tears down whatever was already
  // created.
  std::unique_ptr<PulseConnection> connection(new PulseConnection());
  connection->loop_ = pa_threaded_mainloop_new();
  if (connection->loop_ == nullptr) return std::unexpected(PulseFailure::Refused);
  connection->context_ =
      pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), "quorix-desktop");
  if (connection->context_ == nullptr) return std::unexpected(PulseFailure::Refused);
  // State changes wake wait_until through notify; the destructor removes this callback before the
  // object goes away.
  pa_context_set_state_callback(
      connection->context_,
      [](pa_context*, void* self) { static_cast<PulseConnection*>(self)->notify(); },
      connection.get());
  if (pa_threaded_mainloop_start(connection->loop_) < 0) {
    return std::unexpected(PulseFailure::Refused);
  }
  {
    Lock lock(*connection);
    // A null server means the default lookup; NOAUTOSPAWN makes a missing server a Refused failure
    // instead of starting one.
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return std::unexpected(PulseFailure::Refused);
    }
  }
  pa_context* context = connection->context_;
  if (!connection->wait_until([&] { return context_settled(context); }, deadline)) {
    return std::unexpected(PulseFailure::TimedOut);
  }
  Lock lock(*connection);
  // Settled but not READY means the connection failed.
  if (pa_context_get_state(context) != PA_CONTEXT_READY) {
    return std::unexpected(PulseFailure::Refused);
  }
  return connection;
}

PulseConnection::~PulseConnection() {
  if (loop_ == nullptr) return;
  if (context_ != nullptr) {
    Lock lock(*this);
    // Cleared first, so that disconnecting cannot call notify on an object that is being
    // destroyed.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

bool PulseConnection::wait_until(const std::function<bool()>& ready, Deadline deadline) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Reading the generation before checking closes the gap: a notify that lands after ready()
    // returns false but before the wait starts still changes generation_, so the wait returns at
    // once instead of missing it.
    const std::uint64_t seen = generation_;
    // mutex_ is released before the loop lock is taken, because notify takes mutex_ while the loop
    // thread holds the loop lock; holding both in the other order could deadlock.
    lock.unlock();
    bool done = false;
    {
      Lock loop(*this);
      done = ready();
    }
    if (done) return true;
    lock.lock();
    // False only when the deadline passes with no new notify.
    if (!changed_.wait_until(lock, deadline, [&] { return generation_ != seen; })) return false;
  }
}

void PulseConnection::notify() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  changed_.notify_all();
}

std::string PulseConnection::last_error() const { return pa_strerror(pa_context_errno(context_)); }

std::expected<DefaultSink, PulseFailure> query_default_sink(PulseConnection& connection,
                                                            Deadline deadline) {
  SinkQuery query;
  query.connection = &connection;
  pa_operation* operation = nullptr;
  {
    PulseConnection::Lock lock(connection);
    // With no info or no default sink name, the callback leaves name empty but still marks done.
    operation = pa_context_get_server_info(
        connection.context(),
        [](pa_context*, const pa_server_info* info, void* data) {
          auto* q = static_cast<SinkQuery*>(data);
          if (info != nullptr && info->default_sink_name != nullptr)
            q->name = info->default_sink_name;
          q->done = true;
          q->connection->notify();
        },
        &query);
  }
  if (!finish(connection, operation, query.done, deadline)) {
    return std::unexpected(PulseFailure::TimedOut);
  }
  // An empty name covers a server with no default sink, a failed context and a null operation.
  if (query.name.empty()) return std::unexpected(PulseFailure::Refused);

  // Reset for the second request; the first callback has already run, since finish returned with a
  // name set.
  query.done = false;
  {
    PulseConnection::Lock lock(connection);
    operation = pa_context_get_sink_info_by_name(
        connection.context(), query.name.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
          auto* q = static_cast<SinkQuery*>(data);
          if (info != nullptr) {
            q->found = true;
            if (info->monitor_source_name != nullptr) {
              q->sink.monitor_source = info->monitor_source_name;
            }
            core::OutputDevice& device = q->sink.device;
            device.active_port = info->active_port == nullptr ? core::OutputPort::None
                                                              : port_of(info->active_port->type);
            device.form_factor = property(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
            device.bus = property(info->proplist, PA_PROP_DEVICE_BUS);
            device.device_class = property(info->proplist, PA_PROP_DEVICE_CLASS);
            device.network = (info->flags & PA_SINK_NETWORK) != 0;
          }
          if (eol != 0) {
            q->done = true;
            q->connection->notify();
          }
        },
        &query);
  }
  if (!finish(connection, operation, query.done, deadline)) {
    return std::unexpected(PulseFailure::TimedOut);
  }
  if (!query.found) return std::unexpected(PulseFailure::Refused);
  query.sink.name = std::move(query.name);
  return std::move(query.sink);
}

}  // namespace platform
