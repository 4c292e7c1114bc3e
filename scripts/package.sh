#!/usr/bin/env bash
# Builds the published application (no test hooks) in build/release and packages it with CPack:
# build/release/package/vorpin-controller_<version>_<arch>.deb and its -dbgsym .ddeb (symbols).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORPIN_RELEASE=ON \
  -DVORPIN_BUILD_TESTS=OFF -DVORPIN_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
rm -rf build/release/package
(cd build/release && cpack -G DEB >/dev/null)
ls build/release/package/*.deb build/release/package/*.ddeb
