#!/usr/bin/env bash
# Installs the Debian packages a role needs: "format" (only the pinned clang-format of
# `make format-check`), "run" (build and start the softphone), "package"
# (also the Debian package's checkers), "demo" (also the local PBX and the echo extension of
# `make demo`), "test" (everything the others need plus the test tools) or "bench" (everything
# "test" needs plus the far-end phone and the recorder of the whole-program benchmarks).
# Idempotent: packages already present are skipped without touching the network.
set -euo pipefail

role=${1:-run}

run_pkgs=(
  cmake ninja-build g++ pkg-config ccache make
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-websockets-dev
  qt6-tools-dev-tools qt6-l10n-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtqml qml6-module-qtquick-shapes qml6-module-qt5compat-graphicaleffects
  qml6-module-qt-labs-platform
  libqt6svg6 qt6-qpa-plugins libgl-dev
  qcoro-qt6-dev qtkeychain-qt6-dev libsecret-1-0 nlohmann-json3-dev libssl-dev zlib1g-dev
  fonts-roboto fonts-material-design-icons-iconfont
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-nice
  libnice-dev gstreamer1.0-pulseaudio libpulse-dev
  xdg-utils librsvg2-bin dpkg-dev file
)

# The local PBX (Kamailio and rtpengine), the greeting's voice and the secret-store tool.
demo_pkgs=(
  python3 openssl sqlite3 iproute2
  kamailio kamailio-websocket-modules kamailio-tls-modules kamailio-presence-modules
  kamailio-sqlite-modules rtpengine-daemon rtpengine-utils
  espeak-ng libsecret-tools
)

test_pkgs=(
  libgtest-dev libgmock-dev libbenchmark-dev qml6-module-qttest
  clang clang-format clang-tidy-14 libclang-rt-14-dev libosip2-dev
  dbus dbus-x11 gnome-keyring libglib2.0-bin xvfb xauth openbox x11-utils wmctrl imagemagick
  at-spi2-core python3-pyatspi python3-gi gir1.2-gtk-3.0 gir1.2-atspi-2.0
  sip-tester pulseaudio pulseaudio-utils gstreamer1.0-tools
  nftables coturn iproute2 openssl
)

# The package's checkers; gst-inspect-1.0 tells which plugin holds an element.
package_pkgs=(desktop-file-utils appstream lintian python3 gstreamer1.0-tools)

# PipeWire with its PulseAudio server: the second sound server the call benchmarks run on;
# linphone-desktop: the Qt desktop softphone the program is measured against in one call.
bench_pkgs=(baresip-core baresip-x11 python3-gi gir1.2-gstreamer-1.0 pipewire pipewire-pulse wireplumber
  linphone-desktop)

wanted=("${run_pkgs[@]}")
[ "$role" = format ] && wanted=(clang-format-14)
case "$role" in
  package) wanted+=("${package_pkgs[@]}") ;;
  demo) wanted+=("${demo_pkgs[@]}") ;;
  test) wanted+=("${package_pkgs[@]}" "${demo_pkgs[@]}" "${test_pkgs[@]}") ;;
  bench) wanted+=("${package_pkgs[@]}" "${demo_pkgs[@]}" "${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
esac
# The echo extension and the WebRTC test peers run on Node.js; one installed some other way is
# kept.
if [ "$role" = demo ] || [ "$role" = test ] || [ "$role" = bench ]; then
  command -v npm >/dev/null || wanted+=(nodejs npm)
fi

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Instalando pacotes: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
