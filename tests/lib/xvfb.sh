# shellcheck shell=bash
# A private X server for the test scripts; source this file.
#   start_xvfb DIR XVFB_OPTION...  starts Xvfb on a free display that it picks itself (-displayfd:
#     many suites start at once, and choosing a number before the server holds its lock races the
#     others), waits until it names it, and sets xvfb_pid and xvfb_display (":N"). Its messages go
#     to DIR/xvfb.log; when it does not start they are printed and it fails.
#   stop_xvfb  ends it, if it runs; put it in the EXIT trap before start_xvfb.
xvfb_pid=
xvfb_display=

start_xvfb() {
  local dir=$1 tries
  shift
  Xvfb -displayfd 3 "$@" 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb_pid=$!
  for ((tries = 0; tries < 600; tries++)); do
    [[ -s $dir/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [[ ! -s $dir/display ]]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    return 1
  fi
  xvfb_display=:$(head -n 1 "$dir/display")
}

stop_xvfb() {
  [[ -n $xvfb_pid ]] || return 0
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
}
