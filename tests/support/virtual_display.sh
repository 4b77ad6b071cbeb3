#!/bin/sh
# One virtual X display shared by all 3-D test cases of a CTest run.
#   virtual_display.sh start DIR      starts Xvfb on a free display, writes its number to DIR/display
#   virtual_display.sh start DIR wm   the same with a window manager (openbox) managing it
#   virtual_display.sh stop DIR       ends the Xvfb (and window manager) that start left in DIR
set -eu
dir="$2"
mkdir -p "$dir"
stop() {
  if [ -f "$dir/wm.pid" ]; then
    pid="$(cat "$dir/wm.pid")"
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = openbox ]; then
      kill "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/wm.pid" "$dir/wm.ready"
  fi
  if [ -f "$dir/xvfb.pid" ]; then
    pid="$(cat "$dir/xvfb.pid")"
    # A pid left by an interrupted run may since belong to another program.
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
      kill "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/xvfb.pid"
  fi
  rm -f "$dir/display"
}
case "$1" in
start)
  stop # a run that was interrupted before its clean-up
  # Xvfb picks the display itself (-displayfd), so parallel runs never collide.
  # Its output goes to a file: an open pipe would keep CTest waiting for it.
  # -noreset: by default the server resets whenever its last client leaves,
  # and a case connecting at that moment is dropped with the others.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$dir/display.new" </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  i=0
  while [ ! -s "$dir/display.new" ]; do
    i=$((i + 1))
    if [ $i -gt 100 ] || ! kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null; then
      echo "Xvfb did not start:" >&2
      cat "$dir/xvfb.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  tr -d '\n' <"$dir/display.new" >"$dir/display"
  rm -f "$dir/display.new"
  if [ "${3:-}" = wm ]; then
    # Its settings and cache in DIR, nothing in the home folder; it says it
    # manages the display by running its start-up command.
    mkdir -p "$dir/wm-home"
    HOME="$dir/wm-home" XDG_CONFIG_HOME="$dir/wm-home" XDG_CACHE_HOME="$dir/wm-home" \
      XDG_DATA_HOME="$dir/wm-home" DISPLAY=":$(cat "$dir/display")" \
      openbox --sm-disable --startup "touch $dir/wm.ready" </dev/null >"$dir/wm.log" 2>&1 &
    echo $! >"$dir/wm.pid"
    i=0
    while [ ! -f "$dir/wm.ready" ]; do
      i=$((i + 1))
      if [ $i -gt 100 ] || ! kill -0 "$(cat "$dir/wm.pid")" 2>/dev/null; then
        echo "The window manager did not start:" >&2
        cat "$dir/wm.log" >&2
        exit 1
      fi
      sleep 0.1
    done
    echo "window manager on :$(cat "$dir/display")"
  fi
  echo "virtual display :$(cat "$dir/display")"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start DIR [wm] | stop DIR" >&2
  exit 2
  ;;
esac
