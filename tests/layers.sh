#!/usr/bin/env bash
# Folders are layers and include only downward. The plug-in: canvas/ includes
# nothing of host/ or scope/, host/ nothing of scope/, and none of them the
# renderer, the emulated host, the tests or the benchmarks; the emulated host
# includes the plug-in and nothing of the renderer. The renderer's
# folders in render/, lowest first (docs/design.md says what each holds):
# each includes only the plug-in, the emulated host and the folders before
# it, and in media/ no format's folder includes another's. The build runs
# this before it compiles the renderer, so an include that runs back up
# fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
report() {
  local what=$1 found=$2
  if [ -n "$found" ]; then
    echo "$what:" >&2
    echo "$found" >&2
    status=1
  fi
}
check() {
  local folder=$1 forbidden=$2
  report "$folder/ must not include $forbidden/" \
    "$(grep -rnE --include='*.h' --include='*.cpp' "^#include \"($forbidden)/" "$folder" || true)"
}
check canvas 'host|scope|render|emuhost|tests|bench'
check host 'scope|render|emuhost|tests|bench'
check scope 'render|emuhost|tests|bench'
check emuhost 'render|tests|bench'

RENDER_LAYERS=(base files conversion media pipeline qc compose session cli view)
for ((i = 0; i < ${#RENDER_LAYERS[@]}; i++)); do
  above=$(IFS='|'; echo "${RENDER_LAYERS[*]:i+1}")
  check "render/${RENDER_LAYERS[i]}" "tests|bench${above:+|render/($above)}"
done
unknown=$(find render -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | grep -vxE "$(IFS='|'; echo "${RENDER_LAYERS[*]}")" || true)
report "render/ has folders that are no layer (add them to RENDER_LAYERS)" "$unknown"
for format in render/media/*/; do
  format=${format%/}
  others=$(find render/media -mindepth 1 -maxdepth 1 -type d ! -path "$format" -printf '%f\n' | paste -sd '|')
  [ -n "$others" ] && check "$format" "render/media/($others)"
done

[ "$status" -eq 0 ] && echo "layers: scope/ over host/ over canvas/, emuhost/ over them; render/ ${RENDER_LAYERS[*]}; no include upward"
exit "$status"
