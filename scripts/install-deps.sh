#!/usr/bin/env bash
# Installs the Debian 12 packages Lorvane needs to build, run and test.
# Idempotent: quiet and quick when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qtbase5-dev qtdeclarative5-dev qtdeclarative5-dev-tools qtquickcontrols2-5-dev qtbase5-private-dev
  qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
  qml-module-qtquick-controls qml-module-qtquick-controls2 qml-module-qtquick-dialogs
  qml-module-qt-labs-settings qml-module-qttest qml-module-qtqml-models2
  qml-module-qtquick-templates2 qml-module-qtquick-privatewidgets
  libgit2-dev
  fonts-roboto fonts-font-awesome fonts-wqy-microhei fonts-noto-color-emoji
  libkf5coreaddons-dev
  xvfb xauth xdotool
  libbenchmark-dev clang libclang-rt-14-dev libvterm-dev
  lighttpd openssh-server openssh-client
  libqt5svg5-dev desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
