#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, if anything is missing.
#   scripts/install-dependencies.sh           the Linux build and its tests
#   scripts/install-dependencies.sh windows   also mingw-w64 and Wine for the DLL
#   scripts/install-dependencies.sh checks    also clang-tidy and doxygen (scripts/tidy.sh, the docs target)
#                                             and clang with libFuzzer (scripts/fuzz.sh)
# The extras combine: .ci/run asks for "windows checks".
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev
          libcli11-dev libstb-dev libpng-dev libtiff-dev clang-format)
# The GStreamer source element (gst/) and its tests' pipelines (x264enc, avdec_h264).
packages+=(libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base
           gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav)
# The Python package's tests and its OpenCV example (Debian's /usr/bin/python3).
packages+=(python3 python3-numpy python3-pytest python3-opencv python3-setuptools python3-pip)
# tarvex view (cpp-httplib, libturbojpeg) and its test in a headless browser
packages+=(libcpp-httplib-dev libturbojpeg0-dev chromium chromium-driver python3-selenium)
for extra in "$@"; do
  case "$extra" in
    windows) packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386) ;;
    checks) packages+=(clang-tidy doxygen clang libclang-rt-14-dev) ;;
    *) echo "install-dependencies.sh: unknown set '$extra' (windows, checks)" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if printf '%s\n' "${missing[@]}" | grep -q ':i386'; then
  $sudo dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
