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
echo 'not a video' >"$clips/unreadable.mp4"
# Files that cannot be read, each in its own way: no video stream, the header cut short, a folder, no permission.
ffmpeg -loglevel error -nostdin -f lavfi -i sine=duration=0.5 -c:a aac "$clips/audio.m4a"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v libx264 -g 25 \
  -pix_fmt yuv420p -movflags +faststart "$clips/faststart.mp4"
head -c 400 "$clips/faststart.mp4" >"$clips/header.mp4"
mkdir "$clips/folder.mp4"
cp "$clips/clip.mp4" "$clips/noperm.mp4"
chmod 000 "$clips/noperm.mp4"
# Frame 12 of 20 does not decode; the same clip cut short at three places.
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 20 -c:v mjpeg \
  -bsf:v "noise=amount='if(eq(n\\,12)\\,1\\,0)'" "$clips/hole.mp4"
size=$(stat -c %s "$clips/faststart.mp4")
for part in 3 5 7; do head -c $((size * part / 10)) "$clips/faststart.mp4" >"$clips/cut$part.mp4"; done
# Tagged BT.709; PQ HEVC with its mastering display; NTSC drop-frame from a start timecode just before a
# minute; anamorphic 16:9 PAL; a variable frame rate (frames 10 on are shown 0.2 s later).
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=640x360:rate=25:duration=0.4 -c:v libx264 -pix_fmt yuv420p \
  -colorspace bt709 -color_primaries bt709 -color_trc bt709 "$clips/hd709.mp4"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=320x240:rate=25:duration=0.4 -c:v libx265 -pix_fmt yuv420p10le \
  -x265-params "log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1):max-cll=1000,400" \
  -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc "$clips/pq.mp4"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=320x240:rate=30000/1001:duration=0.5 -c:v libx264 \
  -pix_fmt yuv420p -timecode "01:00:59;28" "$clips/ntsc.mov"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=720x576:rate=25:duration=0.2 -vf setsar=64/45 -c:v libx264 \
  -pix_fmt yuv420p "$clips/anamorphic.mp4"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=320x240:rate=25:duration=0.8 \
  -vf "setpts='if(lt(N,10),N,N+5)/25/TB'" -fps_mode passthrough -c:v libx264 -pix_fmt yuv420p "$clips/vfr.mkv"
# Uneven steps for playback: frames 0-9 and 20-29 0.04 s apart, frames 10-19 0.2 s apart.
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 30 \
  -vf "setpts='if(lt(N,10),N,if(lt(N,20),10+5*(N-10),60+(N-20)))/25/TB'" -fps_mode passthrough -c:v libx264 \
  -pix_fmt yuv420p "$clips/vfr-steps.mp4"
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
