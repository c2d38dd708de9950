#pragma once
// The bodies of the library's commands: "cmd_pick_folder" (the folder dialog) and
// "cmd_scan_folder" (`scan_folder`).
#include "library/folder_picker.hpp"
#include "library/scan.hpp"
