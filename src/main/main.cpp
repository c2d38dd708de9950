// The program's entry.
#include "common/log.hpp"

int main() {
  vz::log::init_from_env();
  vz::log::target(vz::log::kApp)->info("VevoZodid starting");
  return 0;
}
