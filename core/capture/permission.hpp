#pragma once
// Whether the computer's sound can be captured. Linux asks no permission for it: capturing is
// possible when the sound system offers a capturable output, so the check, the probe and the
// request are all that one lookup.
#include <chrono>

#include "core/capture/source.hpp"

namespace core {

inline constexpr std::chrono::seconds kPermissionLookupLimit{3};

// True when a capturable output is found within 3 s; the source found is released at once.
bool capture_permitted(CaptureService& service);

}  // namespace core
