#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, only where it is missing:
# Debian packages with apt-get, page and test packages with npm ci from the committed locks.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build pkg-config g++ make
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  qt6-connectivity-dev qt6-websockets-dev qcoro-qt6-dev qtkeychain-qt6-dev libcpp-httplib-dev libssl-dev libsodium-dev minisign
  ccache libgl-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool xdg-utils imagemagick procps
  postgresql-15 postgresql-15-cron chromium nginx
  dpkg-dev desktop-file-utils appstream file binutils man-db
  dbus python3-dbusmock gnome-keyring libsecret-1-0
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)
[ "${1:-}" != fuzz ] || packages+=(clang libclang-rt-dev) # make fuzz: clang with libFuzzer
[ "${1:-}" != art ] || packages+=(ffmpeg python3)         # make art: encodes the skeleton clip

# setup.sh [fuzz | art | packages | npm]: "packages" installs only the Debian packages and "npm"
# only the npm packages (make test starts its C++ build meanwhile, see scripts/test.sh).
mode=${1:-}
missing=()
[ "$mode" != npm ] || packages=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[ "$mode" != packages ] || exit 0

# npm ci only when the lock changed since the last install; one caller at a time.
mkdir -p build
exec 9>build/.npm-setup.lock
flock 9
for dir in ui tests/e2e backend bench/local-api; do
  stamp="$dir/node_modules/.vorpin-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    echo "setup: npm ci in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$stamp"
  fi
done
