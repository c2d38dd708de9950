#pragma once
// Which page listens to which event. The shell keeps the subscriptions itself, so an event only
// reaches a page whose subscription passed the permission check.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vz::shell {

class EventRegistry {
 public:
  std::uint64_t subscribe(std::string_view view, std::string_view event);
  // False when the view holds no subscription with that id.
  bool unsubscribe(std::string_view view, std::uint64_t id);
  // A view that loads a new page or closes loses all its subscriptions.
  void clear_view(std::string_view view);
  bool listens(std::string_view view, std::string_view event) const;

 private:
  std::uint64_t next_id_ = 1;
  std::map<std::pair<std::string, std::uint64_t>, std::string, std::less<>> subscriptions_;
};

}  // namespace vz::shell
