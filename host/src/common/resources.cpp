/*
 * Keeps resources by numeric id under one mutex, each tagged with the label of the window that
 * added it. Lookups and closes succeed only when id and window both match, so a window cannot
 * reach another window's ids. Removals move the pointers out so destructors run after the lock is
 * released.
 */
#include "host/resources.hpp"

namespace host {

ResourceId ResourceTable::add(std::string window, std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  ResourceId id = next_id_++;
  entries_.emplace(id, Entry{std::move(window), std::move(resource)});
  return id;
}

std::shared_ptr<Resource> ResourceTable::find(std::string_view window, ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second.window != window) return nullptr;
  return it->second.resource;
}

// Linear scan over every entry; 0 means no entry of this window holds that pointer.
ResourceId ResourceTable::id_of(std::string_view window, const Resource* resource) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, entry] : entries_)
    if (entry.window == window && entry.resource.get() == resource) return id;
  return 0;
}

bool ResourceTable::close(std::string_view window, ResourceId id) {
  std::shared_ptr<Resource> freed;  // released after the lock: a destructor may take its time
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second.window != window) return false;
  freed = std::move(it->second.resource);
  entries_.erase(it);
  return true;
}

void ResourceTable::drop_window(std::string_view window) {
  std::vector<std::shared_ptr<Resource>> freed;
  {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.window == window) {
        freed.push_back(std::move(it->second.resource));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void ResourceTable::clear() {
  // Declared before the lock, so the swapped-out entries are destroyed after it is released.
  std::map<ResourceId, Entry> freed;
  std::lock_guard lock(mutex_);
  freed.swap(entries_);
}

}  // namespace host
