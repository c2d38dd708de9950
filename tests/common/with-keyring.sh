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
  # A daemon finds another through the control socket in its runtime folder and hands its work to
  # it: the first session has a runtime folder of its own, so the next session's daemon cannot find
  # one of the first session's still ending (the bus may have started more than the one it asked),
  # and the next session starts once every process of the first is gone, the keyring file written.
  first_run=$root/run-first
  mkdir -m 0700 "$first_run"
  XDG_RUNTIME_DIR=$first_run dbus-run-session -- bash -c 'printf %s "$VZ_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null &&
    printf %s "$1" | secret-tool store --label="VevoZodid data protection key" \
      xdg:schema com.daskora.vevozodid.DataProtection purpose per-user-key' bash "$locked_key" 2>/dev/null ||
    { echo "with-keyring.sh: the first session could not store the key" >&2; exit 1; }
  # Processes of the first session, found by their runtime folder (a zombie's environment reads empty).
  first_session_left() {
    { grep -lzxF "XDG_RUNTIME_DIR=$first_run" /proc/[0-9]*/environ 2>/dev/null || true; } | head -n 1 | tr -dc 0-9
  }
  for ((i = 0; i < 600; i++)); do
    [[ -n $(first_session_left) ]] || break
    sleep 0.1
  done
  left=$(first_session_left)
  if [[ -n $left ]]; then
    echo "with-keyring.sh: a process of the first keyring session ($left) did not end within 60 s" >&2
    exit 1
  fi
fi
trap 'stop_xvfb; rm -rf "$root"' EXIT
start_xvfb "$root" -screen 0 1024x768x24 -nolisten tcp
export DISPLAY=$xvfb_display VZ_KEYRING_PROMPTS=1
dbus-run-session -- "$@"
