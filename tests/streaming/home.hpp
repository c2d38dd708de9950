#pragma once
// A fresh home folder for one test, with no Secret Service in reach unless the test runs on a bus
// that has one: the per-user key then lives in the key file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace vz::test {

class FreshHome : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vz-stream-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", root_.c_str(), 1);
    if (!std::getenv("VZ_KEYRING_BUS")) ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vz-bus", 1);
  }
  void TearDown() override {
    ::setenv("HOME", old_home_.c_str(), 1);
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path data_dir() const { return root_ / ".vevozodid"; }

  std::filesystem::path root_;
  std::string old_home_;
};

}  // namespace vz::test
