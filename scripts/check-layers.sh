#!/usr/bin/env bash
# Fails when an area of src/ includes or links an area it may not use. The table below is the
# whole allowed graph: an area may use only the areas listed after it, and an area missing from
# the table fails too, so a new area is placed on purpose. Layers run one way: nothing below
# page knows the page bridge, and only app wires the areas together.
set -uo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [runtime]=""
  [ble]="runtime"
  [profiles]="runtime"
  [settings]="runtime"
  [extras]="runtime"
  [update]="runtime"
  [bridge]="runtime"
  [social]="runtime"
  [rig]="runtime ble profiles"
  [automation]="runtime rig profiles social"
  [socialsync]="runtime rig profiles settings social"
  [friends]="runtime rig profiles social socialsync"
  [sim]="runtime ble rig"
  [page]="runtime bridge ble profiles rig automation settings sim update extras social socialsync friends"
  [app]="runtime bridge ble profiles rig automation settings sim update extras social socialsync friends page"
)

status=0
fail() {
  echo "error: $*" >&2
  status=1
}

for dir in src/*/; do
  area=$(basename "$dir")
  if [[ ! -v allowed[$area] ]]; then
    fail "src/$area is not in the layer table of $0"
    continue
  fi
  ok=" $area ${allowed[$area]} "
  # Areas used through includes ("rig/RigState.h") and through CMake (vorpin_rig).
  while IFS=: read -r file line used; do
    [[ $ok == *" $used "* ]] || fail "$file:$line: $area may not include $used"
  done < <(grep -rnoE '#include "[a-z]+/' "$dir" | sed -E 's/#include "([a-z]+)\//\1/')
  if [ -f "$dir/CMakeLists.txt" ]; then
    while IFS=: read -r line used; do
      [[ $ok == *" $used "* ]] || fail "$dir/CMakeLists.txt:$line: $area may not link vorpin_$used"
    done < <(grep -noE '\bvorpin_[a-z]+\b' "$dir/CMakeLists.txt" | sed -E 's/vorpin_//' |
      grep -vE ':(area|use_pch|use|tests)$')
  fi
done
[ "$status" -eq 0 ] && echo "layers ok: every area uses only what the table allows"
exit $status
