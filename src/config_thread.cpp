/*
 * Runs a context factory on a freshly created pthread with a larger stack and blocks until it
 * finishes. The factory's value, or its error text, or the text of any exception it throws, goes
 * into a `Job` that lives on the caller's stack and is read after the join. A failed build ends
 * the process instead of returning.
 */
#include "src/config_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "host/fatal.hpp"

namespace app {
namespace {

struct Job {
  ContextFactory factory;
  // Starts out as an error, so the slot holds a defined value until the factory overwrites it.
  std::expected<host::AppContext, std::string> result = std::unexpected(std::string("not run"));
};

void* run_job(void* arg) {
  auto* job = static_cast<Job*>(arg);
  // An exception leaving the thread would abort the process; it is a failed configuration.
  try {
    job->result = job->factory();
  } catch (const std::exception& error) {
    job->result = std::unexpected(std::string(error.what()));
  } catch (...) {
    job->result = std::unexpected(std::string("unknown error"));
  }
  return nullptr;
}

}  // namespace

host::AppContext build_context_on_config_thread(ContextFactory factory) {
  // `&job` can be handed to the thread because the join below happens before `job` goes out of
  // scope.
  Job job{std::move(factory)};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigThreadStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) host::fatal("unable to create thread with 8MiB stack");
  pthread_setname_np(thread, "config");
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "[quorix-desktop] the generated context failed during creation: %s\n",
                 job.result.error().c_str());
    std::fflush(stderr);
    // `std::exit` with code 101 runs the usual exit handlers. No context is returned on failure.
    std::exit(101);
  }
  return std::move(*job.result);
}

}  // namespace app
