# Shell functions for driving an app's window inside a (virtual) display:
# wait for it, take its picture, close it with Ctrl+W. Sourced by
# scripts/headless-run and scripts/screenshots; needs xdotool and ImageMagick.

# Prints the first visible window of process PID once it is there; fails when
# the process ends first or none shows within TENTHS tenths of a second.
wait_for_window() {
  local pid=$1 tenths=${2:-400} window=
  for _ in $(seq 1 "$tenths"); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    if [ -n "$window" ]; then
      echo "$window"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Saves a picture of WINDOW with its frame to FILE (the whole screen when the
# window alone cannot be taken).
save_window_picture() {
  local window=$1 file=$2
  import -window "$window" -frame "$file" 2>/dev/null || import -window root "$file"
}

# Closes WINDOW the way a user would: activate it, press Ctrl+W.
close_with_ctrl_w() {
  local window=$1
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers ctrl+w
}
