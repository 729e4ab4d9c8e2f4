#include "host/runtime.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <memory>
#include <mutex>
#include <thread>

namespace host {
namespace {

std::mutex pool_mutex;
std::unique_ptr<asio::thread_pool> pool;

asio::thread_pool& runtime_pool() {
  std::lock_guard lock(pool_mutex);
  if (!pool) pool = std::make_unique<asio::thread_pool>(std::max(4u, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace

void spawn_task(std::function<void()> task) { asio::post(runtime_pool(), std::move(task)); }

void shutdown_runtime() {
  std::unique_ptr<asio::thread_pool> stopping;
  {
    std::lock_guard lock(pool_mutex);
    stopping = std::move(pool);
  }
  if (stopping) stopping->join();
}

}  // namespace host
