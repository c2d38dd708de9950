#!/usr/bin/env bash
# Runs a command on a private session bus whose Secret Service is a gnome-keyring-daemon with a
# fresh login keyring, unlocked with a test password. The daemon ends with the bus.
set -euo pipefail
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home XDG_DATA_HOME=$root/data XDG_RUNTIME_DIR=$root/run XDG_CONFIG_HOME=$root/config
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export VZ_KEYRING_BUS=1
dbus-run-session -- bash -c 'printf test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' bash "$@"
