#pragma once
#include "../common/log_capture.hpp"

namespace vz::audio::testing {
using vz::testing::CaptureSink;
using vz::testing::LogCapture;
}  // namespace vz::audio::testing
