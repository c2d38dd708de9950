/*
 * Checks that EventRegistry keeps each subscription under its view: every subscribe returns a
 * distinct id, and an event keeps listening while any id for it remains.
 */
#include "shell/events.hpp"

#include <gtest/gtest.h>

namespace vz::shell {
namespace {

TEST(Events, SubscriptionsBelongToTheirView) {
  EventRegistry events;
  const auto a = events.subscribe("main", "tray:play");
  const auto b = events.subscribe("main", "tray:play");
  events.subscribe("mini", "tray:next");
  EXPECT_NE(a, b);
  EXPECT_TRUE(events.listens("main", "tray:play"));
  EXPECT_FALSE(events.listens("main", "tray:next"));
  EXPECT_TRUE(events.listens("mini", "tray:next"));

  EXPECT_FALSE(events.unsubscribe("mini", a));  // another view's id changes nothing
  EXPECT_TRUE(events.unsubscribe("main", a));
  EXPECT_FALSE(events.unsubscribe("main", a));
  EXPECT_TRUE(events.listens("main", "tray:play"));  // b still listens
  EXPECT_TRUE(events.unsubscribe("main", b));
  EXPECT_FALSE(events.listens("main", "tray:play"));

  // clear_view drops a view's subscriptions without any of their ids being unsubscribed one by
  // one.
  events.clear_view("mini");
  EXPECT_FALSE(events.listens("mini", "tray:next"));
}

}  // namespace
}  // namespace vz::shell
