#pragma once
// The build-time application context the framework needs before it can build the application.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/assets.hpp"
#include "host/capability.hpp"

namespace host {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;
};

struct Url {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  std::string path;
};

struct WindowConfig {
  std::string label;
  std::string url = "index.html";  // a path of the asset table
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height;
  bool center = false;
  // The window's top-left corner on the screen (logical pixels), where the desktop lets a window
  // choose it; both or neither. Takes the place of `center`.
  std::optional<double> x, y;
  bool file_drop = true;  // native file-drop handling; off lets drops reach the page
  bool resizable = true;
  bool visible = true;
  bool always_on_top = false;  // kept above other windows where the desktop allows it
};

struct Identity {
  std::string product_name;
  std::string version;
  SemVer package_version;
  std::string package_name;
  std::string authors;
  std::string description;
  std::string crate_name;
  std::string identifier;
};

struct Icon {
  std::span<const std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};

struct AppContext {
  Identity identity;
  std::vector<WindowConfig> windows;
  std::string frontend_dist;
  Url dev_url;
  std::vector<std::string> bundle_icons;
  Icon default_window_icon;
  std::shared_ptr<const AssetTable> assets;
  std::optional<std::string> content_security_policy;  // none: pages carry no CSP header
  // One running instance per user and data folder: a later start shows the running one's window
  // "main" and ends with code 0.
  bool single_instance = false;
  Capability capability;  // which window may call which framework and plug-in command
};

}  // namespace host
