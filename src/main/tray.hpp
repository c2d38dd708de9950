#pragma once
// The tray icon's menu and handlers.
#include <expected>
#include <string>
#include <vector>

#include "shell/app_handle.hpp"

namespace vz::app {

// The menu top to bottom; an empty id is a separator.
std::vector<shell::TrayMenuItem> tray_menu();

std::expected<void, std::string> install_tray(shell::AppHandle& app);
void on_tray_menu_event(shell::AppHandle& app, const std::string& id);
void show_main_window(shell::AppHandle& app);

}  // namespace vz::app
