#pragma once
// Objects a page holds by number between commands: open files, images, menus. Each belongs to the
// window whose page made it; a page reaches only its own, and they are freed when that page goes
// (a new document or the window's end). Ids are never reused while the process runs.
// Thread-safety: every member may be called from any thread. A resource is freed where its last
// holder lets it go; resources that hold toolkit objects hand their release to the main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using ResourceId = std::uint32_t;

class Resource {
 public:
  virtual ~Resource() = default;
  // What the page calls it in error texts ("file", "image", "menu").
  virtual std::string_view kind() const = 0;
};

class ResourceTable {
 public:
  ResourceId add(std::string window, std::shared_ptr<Resource> resource);
  // The window's resource with this id, or nullptr (unknown, another window's, or freed).
  std::shared_ptr<Resource> find(std::string_view window, ResourceId id) const;
  template <class T>
  std::shared_ptr<T> find_as(std::string_view window, ResourceId id) const {
    return std::dynamic_pointer_cast<T>(find(window, id));
  }
  // The id under which the window holds this very object; 0 when it holds it under none.
  ResourceId id_of(std::string_view window, const Resource* resource) const;
  // False when the window holds no such resource.
  bool close(std::string_view window, ResourceId id);
  // The page of the window went: all it held goes with it.
  void drop_window(std::string_view window);
  // Frees everything (the application ends).
  void clear();

 private:
  struct Entry {
    std::string window;
    std::shared_ptr<Resource> resource;
  };
  mutable std::mutex mutex_;
  std::map<ResourceId, Entry> entries_;
  ResourceId next_id_ = 1;
};

}  // namespace host
