#pragma once
// A fresh home folder for one test, with no Secret Service in reach unless the test runs on a bus
// that has one: the per-user key then lives in the key file. The test's data protection is made
// for the home's data folder, as start-up makes the program's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "common/data_folder.hpp"
#include "common/protect.hpp"
#include "common/runtime.hpp"
#include "streaming/session.hpp"

namespace vz::test {

class FreshHome : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty()) << "no temporary home";
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", root_.c_str(), 1);
    if (!std::getenv("VZ_KEYRING_BUS")) ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vz-bus", 1);
  }
  void TearDown() override {
    ::setenv("HOME", old_home_.c_str(), 1);
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path data_dir() const { return root_ / ".vevozodid"; }
  // The session part as start-up makes it, on a strand of the test's runtime.
  Later<streaming::SessionCache> sessions(const protect::DataProtection& protection) {
    return Later<streaming::SessionCache>(runtime_.make_strand(), std::make_shared<streaming::SessionCache>(protection));
  }

  static std::filesystem::path made_root() {
    char pattern[] = "/tmp/vz-stream-XXXXXX";
    return ::mkdtemp(pattern) != nullptr ? std::filesystem::path(pattern) : std::filesystem::path();
  }

  Runtime runtime_;
  std::filesystem::path root_ = made_root();
  std::string old_home_;
  files::DataFolder folder_ = files::DataFolder::under(root_);
  protect::DataProtection protection_{folder_};
};

}  // namespace vz::test
