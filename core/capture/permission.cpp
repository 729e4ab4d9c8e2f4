/*
 * Reports capture possible when one lookup yields a non-null source.
 */
#include "core/capture/permission.hpp"

namespace core {

bool capture_permitted(CaptureService& service) {
  auto source = service.first_capturable_output(kPermissionLookupLimit);
  return source && *source;
}

}  // namespace core
