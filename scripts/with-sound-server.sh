#!/usr/bin/env bash
# Runs a command with a private sound server: a PulseAudio daemon of the current user with its
# own runtime directory, one null sink (48 kHz stereo float) whose monitor is the default input.
# The command reaches only it (PULSE_SERVER), never the desktop's speakers, and learns from
# MORVA_SOUND_SERVER whether it started. The daemon is stopped by its pid however the run ends.
set -euo pipefail

server_dir=$(mktemp -d "${TMPDIR:-/tmp}/morva-sound.XXXXXX")
server_pid=
# A daemon nobody reaps stays a zombie: that too has ended.
server_runs() {
  local state
  state=$(awk '/^State:/ { print $2 }' "/proc/$server_pid/status" 2>/dev/null || true)
  [ -n "$state" ] && [ "$state" != Z ]
}
stop_sound_server() {
  if [ -n "$server_pid" ]; then
    if server_runs; then
      kill "$server_pid" 2>/dev/null || true
      # The daemon tidies its runtime folder as it ends: remove the folder only once it has gone.
      for _ in $(seq 100); do
        server_runs || break
        sleep 0.05
      done
    else
      # Every audio test after that moment failed for want of a server: say so, with its last words.
      echo "The private sound server ended before the command did. The end of its log:" >&2
      tail -n 30 "$server_dir/server.log" >&2 2>/dev/null || true
    fi
  fi
  rm -rf "$server_dir"
}
trap stop_sound_server EXIT
trap 'exit 130' INT TERM

mkdir -m 700 "$server_dir/runtime"
cat >"$server_dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$server_dir/runtime/native
load-module module-null-sink sink_name=morva_test_sink rate=48000 channels=2 format=float32le
set-default-sink morva_test_sink
set-default-source morva_test_sink.monitor
PA
export PULSE_SERVER="unix:$server_dir/runtime/native"
if XDG_RUNTIME_DIR="$server_dir/runtime" HOME="$server_dir" pulseaudio -n -F "$server_dir/server.pa" \
    --exit-idle-time=-1 --daemonize=yes --log-target="file:$server_dir/server.log"; then
  export MORVA_SOUND_SERVER=started
  server_pid=$(cat "$server_dir/runtime/pulse/pid" 2>/dev/null || true)
  echo "Private sound server started: $PULSE_SERVER"
  # The daemon leads a session of its own, which the kernel may schedule as one group beside the
  # busy session that runs the tests: the priority the server gives its main thread then counts
  # only inside that group, and under load that thread waits hundreds of milliseconds to pass
  # requests and sound along. The group gets the same level, where the system allows it.
  echo -11 >"/proc/$server_pid/autogroup" 2>/dev/null || true
else
  MORVA_SOUND_SERVER="pulseaudio did not start: $(tail -n 3 "$server_dir/server.log" 2>/dev/null | tr '\n' ' ')"
  export MORVA_SOUND_SERVER
  echo "$MORVA_SOUND_SERVER (the audio tests will skip)"
fi

"$@"
