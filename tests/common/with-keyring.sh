#!/usr/bin/env bash
# Runs a command on a private session bus whose Secret Service is gnome-keyring-daemon; the daemon
# ends with the bus.
# Usage: with-keyring.sh [--on-demand [--locked-key BASE64]] COMMAND...
#   default: the daemon runs with a fresh login keyring, unlocked with a test password.
#   --on-demand: no daemon runs; the bus starts one when first asked, as a desktop session does,
#     and its prompts show on a private X server (DISPLAY is set for the command too, so xdotool
#     can answer them).
#   --locked-key: the login keyring (password $VZ_KEYRING_PASSWORD) already holds this data
#     protection key, and is locked when the command starts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"
on_demand=
locked_key=
while [[ ${1:-} == --* ]]; do
  case $1 in
    --on-demand) on_demand=1; shift ;;
    --locked-key) locked_key=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home XDG_DATA_HOME=$root/data XDG_RUNTIME_DIR=$root/run XDG_CONFIG_HOME=$root/config
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export VZ_KEYRING_BUS=1 VZ_KEYRING_PASSWORD=test-password
if [[ -z $on_demand ]]; then
  dbus-run-session -- bash -c 'printf %s "$VZ_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' bash "$@"
  exit
fi

if [[ -n $locked_key ]]; then
  # A first session makes the login keyring and stores the key; it locks when that daemon ends.
  # The daemon ends after its bus, and one still ending would be found (and asked) by the daemon
  # the next session starts: the next session starts once it is gone.
  first=$(dbus-run-session -- bash -c 'printf %s "$VZ_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null &&
    printf %s "$1" | secret-tool store --label="VevoZodid data protection key" \
      xdg:schema com.daskora.vevozodid.DataProtection purpose per-user-key &&
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets' bash "$locked_key" 2>/dev/null |
    awk '{print $NF}')
  [[ $first =~ ^[0-9]+$ ]] || { echo "with-keyring.sh: the first session's keyring daemon was not found" >&2; exit 1; }
  # Gone, or a zombie that no one has reaped yet.
  running() { [[ -r /proc/$1/stat ]] && [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) != Z ]]; }
  for ((i = 0; i < 600; i++)); do
    running "$first" || break
    sleep 0.1
  done
  if running "$first"; then
    echo "with-keyring.sh: the first session's keyring daemon ($first) did not end within 60 s" >&2
    exit 1
  fi
fi
trap 'stop_xvfb; rm -rf "$root"' EXIT
start_xvfb "$root" -screen 0 1024x768x24 -nolisten tcp
export DISPLAY=$xvfb_display VZ_KEYRING_PROMPTS=1
dbus-run-session -- "$@"
