#!/usr/bin/env bash
# The viewer in a real browser: makes the clips, installs the test tooling
# (playwright-core, from package-lock.json) when missing and runs the cases
# of browser_test.mjs (the viewer) and report_browser_test.mjs (the renderer's
# HTML report) in Debian's headless Chromium.
#   run_browser_tests.sh VISTRACE_VIEW VISTRACE_RENDER OUT_DIR
set -euo pipefail
view=$1 render=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
for tool in chromium node npm ffmpeg; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/install-deps installs it)"
    # CI must run these tests, not skip them.
    [ -n "${CI:-}" ] && exit 1
    exit 77
  fi
done
# The tooling is installed when node_modules holds the version the lock names.
installed() {
  (cd "$here" && node -e 'const want = require("./package-lock.json").packages["node_modules/playwright-core"].version;
    process.exit(require("./node_modules/playwright-core/package.json").version === want ? 0 : 1)' 2>/dev/null)
}
if ! installed; then
  # Several builds may run this at once; npm ci replaces node_modules whole.
  exec 9>"${TMPDIR:-/tmp}/vistrace-view-npm.lock"
  flock 9
  installed || (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
  flock -u 9
fi
rm -rf "$out"
mkdir -p "$out/clips" "$out/screenshots"
clips=$out/clips
# A clip of 50 frames with a key frame every 25, its Y4M form cut short in frame 8.
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v libx264 -g 25 \
  -pix_fmt yuv420p "$clips/clip.mp4"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=320x240:rate=25:duration=0.4 -pix_fmt yuv420p \
  "$clips/whole.y4m"
head -c 1000000 "$clips/whole.y4m" >"$clips/cut.y4m"
# For vistrace-render's HTML report: testsrc2 at half its saturation passes R 103; a white patch at 109 %
# in frames 10..19 fails them.
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -vf hue=s=0.5,format=yuv420p \
  -c:v libx264 "$clips/calm.mp4"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi \
  -i color=c=white:size=100x80:rate=25 -filter_complex \
  "[0]hue=s=0.5[a];[1]lutyuv=y=254:u=128:v=128[w];[a][w]overlay=x=20:y=30:shortest=1:enable='between(n,10,19)',format=yuv420p" \
  -c:v ffv1 "$clips/patch.mkv"
# A PQ clip: its report adds the band's light.
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -pix_fmt yuv420p10le -c:v ffv1 \
  -color_trc smpte2084 -colorspace bt2020nc -color_primaries bt2020 -color_range tv "$clips/pq.mkv"
export VISTRACE_VIEW=$view VISTRACE_RENDER=$render VISTRACE_VIEW_OUT=$out CHROMIUM=$(command -v chromium)
cd "$here"
exec node --test --test-concurrency=1 --test-reporter=spec browser_test.mjs report_browser_test.mjs
