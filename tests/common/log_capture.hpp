#pragma once
// Captures the lines of every log target for one test. The sink owns what it captured, so a line
// logged after the test (by a later test's engine, say) still lands somewhere valid.
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/log.hpp"

namespace vz::testing {

class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::string text() {
    std::lock_guard l(mutex_);
    return text_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    text_.append(line.data(), line.size());
  }
  void flush_() override {}

 private:
  std::string text_;
};

class LogCapture {
 public:
  explicit LogCapture(std::string_view filter = "info") : sink_(std::make_shared<CaptureSink>()) {
    vz::log::init(vz::log::Filter::parse(filter), vz::log::Style::never, sink_);
  }
  std::string text() { return sink_->text(); }

 private:
  std::shared_ptr<CaptureSink> sink_;
};

}  // namespace vz::testing
