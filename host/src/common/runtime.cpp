#include "host/runtime.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <cstdio>
#include <exception>
#include <thread>

namespace host {
namespace {

asio::thread_pool& runtime_pool() {
  // Started at the first task. Application::run ends the process with _exit: a worker still busy
  // does not hold up the exit.
  static asio::thread_pool pool(std::max(4u, std::thread::hardware_concurrency()));
  return pool;
}

}  // namespace

void spawn_task(std::function<void()> task) {
  asio::post(runtime_pool(), [task = std::move(task)] {
    // An exception leaving a worker would end the whole process. A command's resolver dropped
    // here still answers the page ("gave no answer").
    try {
      task();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "a task failed: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "a task failed\n");
    }
  });
}

}  // namespace host
