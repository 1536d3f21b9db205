# Sourced by the scripts: start_xvfb starts a private X server when no display
# is set (exporting DISPLAY), stop_xvfb ends it again.
engb_xvfb_pid=

start_xvfb() {
  [ -n "${DISPLAY-}" ] && return 0
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    engb_xvfb_pid=$!
    local i
    for i in $(seq 1 50); do
      if xdpyinfo -display ":$n" >/dev/null 2>&1; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$engb_xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$engb_xvfb_pid" 2>/dev/null || true
    engb_xvfb_pid=
  done
  echo "could not start Xvfb" >&2
  return 1
}

stop_xvfb() {
  if [ -n "$engb_xvfb_pid" ]; then
    kill "$engb_xvfb_pid" 2>/dev/null || true
    wait "$engb_xvfb_pid" 2>/dev/null || true
    engb_xvfb_pid=
  fi
}
