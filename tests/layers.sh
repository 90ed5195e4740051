#!/usr/bin/env bash
# The plug-in's folders are layers: canvas/ includes nothing of host/ or
# scope/, host/ nothing of scope/, and none of them the renderer, the
# emulated host, the tests or the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
check() {
  local folder=$1 forbidden=$2 found
  found=$(grep -nE "^#include \"($forbidden)/" "$folder"/*.h "$folder"/*.cpp || true)
  if [ -n "$found" ]; then
    echo "$folder/ must not include $forbidden/:" >&2
    echo "$found" >&2
    status=1
  fi
}
check canvas 'host|scope|render|emuhost|tests|bench'
check host 'scope|render|emuhost|tests|bench'
check scope 'render|emuhost|tests|bench'
[ "$status" -eq 0 ] && echo "layers: scope/ over host/ over canvas/, no include upward"
exit "$status"
