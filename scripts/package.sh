#!/usr/bin/env bash
# Builds the published application (no test hooks) and packages it with CPack:
# build/package/vorpin-controller_<version>_<arch>.deb and its -dbgsym .ddeb (symbols).
# It is linked in the tree of `make build` from the same objects as the development executable
# (src/app/CMakeLists.txt), so after `make build` only its link is left to do.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORPIN_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target vorpin-controller-published manual-page
rm -rf build/package
(cd build && cpack -G DEB >/dev/null)
ls build/package/*.deb build/package/*.ddeb
