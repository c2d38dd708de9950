#!/usr/bin/env bash
# Runs node test files against a program under a private X server and a private session bus, with
# a fresh home and fresh XDG folders, no sound server and no tray host. The user's browser is a
# stand-in that records the addresses it is asked to open.
# Usage: run-e2e.sh OUT_DIR TEST_FILE... (the program is in $VZ_BINARY)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"
out=$1
shift
mkdir -p "$out"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_CACHE_HOME=$root/cache XDG_DATA_HOME=$root/data
export XDG_RUNTIME_DIR=$root/run XDG_STATE_HOME=$root/state
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME/applications" "$XDG_STATE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
export GDK_BACKEND=x11 NO_AT_BRIDGE=1

export VZ_BROWSER_LOG=$root/browser.log
cat >"$root/fake-browser" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >>"$VZ_BROWSER_LOG"
SCRIPT
chmod +x "$root/fake-browser"
cat >"$XDG_DATA_HOME/applications/vz-fake-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Fake browser
Exec=$root/fake-browser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
DESKTOP
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<LIST
[Default Applications]
x-scheme-handler/https=vz-fake-browser.desktop
x-scheme-handler/http=vz-fake-browser.desktop
LIST

# A private X server whose cookie matches any display, as it picks its own.
: >"$root/Xauthority"
printf 'ffff 0000  0000  0012 %s 0010 %s\n' 4d49542d4d414749432d434f4f4b49452d31 "$(mcookie)" |
  xauth -q -f "$root/Xauthority" nmerge -
trap 'stop_xvfb; rm -rf "$root"' EXIT
start_xvfb "$root" -screen 0 1920x1080x24 -nolisten tcp -auth "$root/Xauthority"

export VZ_E2E_OUT=$out VZ_E2E_TMP=$root
# The display is the tests' and not the bus's: services the bus starts (the keyring's prompter)
# find none, as on a headless session, instead of opening a prompt nobody answers.
status=0
dbus-run-session -- env DISPLAY="$xvfb_display" XAUTHORITY="$root/Xauthority" \
  node --test --test-concurrency=1 "$@" || status=$?
if ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "Xvfb exited during the run:" >&2
  cat "$root/xvfb.log" >&2
  status=1
fi
exit "$status"
