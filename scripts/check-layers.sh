#!/usr/bin/env bash
# Fails when an area includes or links the page bridge, the page layer or the app: those are
# the outer layers, and only src/page registers page commands and events.
set -uo pipefail
cd "$(dirname "$0")/.."
areas=(runtime ble rig profiles automation settings social socialsync friends sim update extras)
status=0
for area in "${areas[@]}"; do
  dir=src/$area
  [ -d "$dir" ] || continue
  if grep -rnE '#include "(bridge|page|app)/' "$dir"; then
    echo "error: $dir includes an outer layer (above)" >&2
    status=1
  fi
  if [ -f "$dir/CMakeLists.txt" ] && grep -nE 'vorpin_(bridge|page|app)\b' "$dir/CMakeLists.txt"; then
    echo "error: $dir/CMakeLists.txt links an outer layer (above)" >&2
    status=1
  fi
done
# The backend client and the social services build on the runtime alone.
if grep -rnE '#include "' src/social | grep -vE '#include "(runtime|social)/'; then
  echo "error: src/social includes an area other than runtime (above)" >&2
  status=1
fi
if [ -f src/social/CMakeLists.txt ] && grep -oE 'vorpin_[a-z_]+' src/social/CMakeLists.txt | grep -vxE 'vorpin_(runtime|area)'; then
  echo "error: src/social/CMakeLists.txt links an area other than runtime (above)" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "layers ok: ${areas[*]} know nothing of bridge, page or app"
exit $status
