#pragma once
// The body of the windows' command: "cmd_toggle_mini" (`toggle_mini`).
#include "window/mini.hpp"
