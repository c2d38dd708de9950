/*
 * Subscriptions live in a map keyed by view and id, with the event name as value. Ids come from
 * one counter shared by every view, so unsubscribe needs both. clear_view and listens scan all
 * entries.
 */
#include "shell/events.hpp"

#include <algorithm>

namespace vz::shell {

std::uint64_t EventRegistry::subscribe(std::string_view view, std::string_view event) {
  const auto id = next_id_++;
  subscriptions_.emplace(std::pair{std::string(view), id}, std::string(event));
  return id;
}

bool EventRegistry::unsubscribe(std::string_view view, std::uint64_t id) {
  return subscriptions_.erase(std::pair{std::string(view), id}) > 0;
}

void EventRegistry::clear_view(std::string_view view) {
  std::erase_if(subscriptions_, [&](const auto& entry) { return entry.first.first == view; });
}

bool EventRegistry::listens(std::string_view view, std::string_view event) const {
  return std::ranges::any_of(subscriptions_, [&](const auto& entry) {
    return entry.first.first == view && entry.second == event;
  });
}

}  // namespace vz::shell
