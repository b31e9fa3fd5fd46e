#!/usr/bin/env bash
# Installs the Debian packages the tree needs when any is missing. Quick and
# silent when everything is there; runs apt-get update only when needed.
#   tools/bootstrap.sh [extra packages...]
set -euo pipefail

packages=(
  cmake ninja-build make g++ gcc git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix wine wine64
  xvfb x11-apps imagemagick xdotool
  pocl-opencl-icd ocl-icd-opencl-dev opencl-c-headers clinfo
  libstb-dev fonts-inter python3-fonttools python3-pefile
  clang libclang-rt-14-dev
  nodejs
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "bootstrap: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
