#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Morva need, and only those that
# are missing. Safe to run again. With --program, only what building and running the program needs
# (scripts/run.sh); without it, the tests' and benchmarks' packages too (scripts/test.sh). Add a
# package to its list in the commit that first needs it.
set -euo pipefail

# What the program alone needs to build and run.
program_packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config
  # platform layer (libdbus-1 asks the real-time broker for the audio threads)
  libplist-dev libpulse-dev libdbus-1-dev
  # the HTTPS client
  libcurl4-openssl-dev
  # user interface (Qt 6 Widgets, Qt 6 Svg for the images we draw) and a scalable font for its text
  qt6-base-dev qt6-svg-dev fonts-dejavu-core
  # whether a window manager and a compositor run on X11
  libxcb1-dev
  # the databases that installing for the desktop (and uninstalling) updates
  shared-mime-info desktop-file-utils
  # effect plug-ins: lilv and the LV2 headers
  liblilv-dev lv2-dev
  # sound files and conversion
  libsndfile1-dev libflac-dev libvorbis-dev libogg-dev libmp3lame-dev libsoxr-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
)

# What the tests and benchmarks need besides.
test_packages=(
  # the format test (clang-format over the files git tracks)
  clang-format git
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the test HTTPS server's library and certificate tool
  libssl-dev openssl
  # the private sound server of the audio tests
  pulseaudio pulseaudio-utils
  # the real-window tests: a private virtual X server, the window list they read and the token
  # that marks the server as theirs (x11-utils), the pointer and keys that drive the real program,
  # the pictures they take of its windows, a window manager some of them run under, and the
  # display's key repeat that a held key's test turns on
  xvfb x11-utils xdotool x11-apps openbox x11-xserver-utils
  # the example, mda, swh, x42, guitarix and LSP plug-ins and the IR reverb (whose file is chosen
  # only in its GTK window) the tests load
  lv2-examples mda-lv2 swh-lv2 x42-plugins guitarix-lv2 lsp-plugins-lv2 ir.lv2
  # the X11 interface the plug-in interface tests embed (built on Xlib), and one whose library
  # registers a GLib type
  libx11-dev libglib2.0-dev
  # the session manager the real-program tests end a session with (XSMP)
  libsm-dev libice-dev
  # the frame benchmark's input (XTest) and its record of each frame reaching the screen (DAMAGE)
  libxtst-dev libxdamage-dev
  # independent tools the tests check our output with
  flac sox ffmpeg mpg123 lame
  # the real-program tests that slow a bundle copy down to signal the program while it runs, and
  # the stacks a failed one prints of the program it drives
  strace gdb
)

case "${1:-}" in
  --program) packages=("${program_packages[@]}") ;;
  "") packages=("${program_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [--program]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
