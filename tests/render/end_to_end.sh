#!/usr/bin/env bash
# End-to-end checks of vistrace-render with ffmpeg as the peer: ffmpeg makes
# the material (testsrc2, smptebars) in every chroma layout and bit depth it
# writes to Y4M, the renderer renders it, and ffmpeg reads the renderer's
# output back. Then a table of malformed inputs, each with its message and
# exit code.
#   tests/render/end_to_end.sh RENDERER WORK_DIR
# Exits 77 (skipped) when ffmpeg is not installed.
set -uo pipefail
render=$1
work=$2
source "$(dirname "$0")/end_to_end_common.sh"
require_tools ffmpeg ffprobe
start_work_dir "$work"
# width,height,frames of the first video stream of a file
probe() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$1"; }

size=176x144
frames=5

echo "== every Y4M layout ffmpeg writes, through the vectorscope and back into ffmpeg"
while read -r name pix_fmt extra; do
  # shellcheck disable=SC2086
  ff -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v $frames -pix_fmt "$pix_fmt" $extra -strict -1 \
    -f yuv4mpegpipe "in-$name.y4m"
  tag=$(head -c 200 "in-$name.y4m" | head -n 1 | tr ' ' '\n' | grep '^C')
  if ! "$render" "in-$name.y4m" --vectorscope --span 1 -o "out-$name.y4m" 2>"err-$name.txt"; then
    fail "$name ($tag): $(cat "err-$name.txt")"
    continue
  fi
  got=$(probe "out-$name.y4m")
  [ "$got" = "176,144,$frames" ] && pass "$name ($tag)" || fail "$name ($tag): ffmpeg reads $got, expected 176,144,$frames"
done <<'FORMATS'
420jpeg yuv420p
420mpeg2 yuv420p -chroma_sample_location left
420paldv yuv420p -chroma_sample_location topleft
422 yuv422p
444 yuv444p
411 yuv411p
mono gray
420-full-range yuvj420p
444alpha yuva444p
420p10 yuv420p10le
422p10 yuv422p10le
444p10 yuv444p10le
420p12 yuv420p12le
444p12 yuv444p12le
444p16 yuv444p16le
mono10 gray10le
mono16 gray16le
FORMATS

echo "== the README pipeline: mp4 in through standard input, mp4 out through standard output"
ff -f lavfi -i "testsrc2=size=320x240:rate=25" -frames:v 10 -pix_fmt yuv420p clip.mp4
ffmpeg -nostdin -loglevel error -i clip.mp4 -f yuv4mpegpipe - \
  | "$render" - --vectorscope -o - \
  | ffmpeg -loglevel error -y -i - out.mp4
got=$(probe out.mp4)
[ "$got" = "320,240,10" ] && pass "mp4 pipeline" || fail "mp4 pipeline: got $got"

echo "== smptebars (limited-range 75% bars) and 16-bit output"
ff -f lavfi -i "smptebars=size=720x576:rate=25" -frames:v 3 -pix_fmt yuv422p -f yuv4mpegpipe bars.y4m
"$render" bars.y4m --vectorscope --y4m-depth 16 -o bars16.y4m
got=$(ffprobe -v error -show_entries stream=pix_fmt,width,height -of csv=p=0 bars16.y4m)
[ "$got" = "720,576,yuv444p16le" ] && pass "16-bit Y4M output" || fail "16-bit Y4M output: $got"
"$render" bars.y4m --frames 1 -o bars-scope.png --vectorscope
got=$(probe bars-scope.png)
[ "$got" = "720,576,1" ] && pass "one frame of a clip to one PNG" || fail "one frame to PNG: $got"

echo "== PNG output sequence, with a window of neighbours"
"$render" in-420jpeg.y4m --span 2 -o "seq-%03d.png" --quiet
count=$(ls seq-*.png 2>/dev/null | wc -l)
[ "$count" = "$frames" ] && [ -f seq-000.png ] && [ -f seq-004.png ] && pass "PNG sequence" ||
  fail "PNG sequence: $count files"
"$render" in-420jpeg.y4m --frames 1-3 -o "part-%d.png"
[ "$(ls part-*.png | tr '\n' ' ')" = "part-1.png part-2.png part-3.png " ] && pass "--frames 1-3" ||
  fail "--frames 1-3: $(ls part-*.png)"

echo "== PNG input of every kind ffmpeg writes"
for pix_fmt in rgb24 rgb48be rgba rgba64be gray gray16be ya8 pal8 monob; do
  ff -f lavfi -i "testsrc2=size=$size" -frames:v 1 -pix_fmt "$pix_fmt" "png-$pix_fmt.png"
  if "$render" "png-$pix_fmt.png" --rgb -o "png-$pix_fmt-out.png" 2>"err.txt"; then
    got=$(probe "png-$pix_fmt-out.png")
    [ "$got" = "176,144,1" ] && pass "PNG $pix_fmt" || fail "PNG $pix_fmt: $got"
  else
    fail "PNG $pix_fmt: $(cat err.txt)"
  fi
done
mkdir -p pngs
ff -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v 4 pngs/%04d.png
"$render" pngs/%04d.png -o pngs.y4m
got=$(probe pngs.y4m)
[ "$got" = "176,144,4" ] && pass "PNG sequence input from 1" || fail "PNG sequence input: $got"

echo "== built-in patterns"
for pattern in bars75 bars100 ramp chroma-sweep; do
  "$render" --pattern "$pattern" --size 640x480 --length 3 -o "pattern-$pattern.y4m"
  got=$(probe "pattern-$pattern.y4m")
  [ "$got" = "640,480,3" ] && pass "pattern $pattern" || fail "pattern $pattern: $got"
done

echo "== progress: only on a terminal, silenced by --quiet"
"$render" in-420jpeg.y4m -o quiet.y4m 2>stderr.txt
! grep -q "frame" stderr.txt && [ "$(wc -l <stderr.txt)" -eq 1 ] && pass "no progress when standard error is a file" ||
  fail "progress on a file: $(cat stderr.txt)"
if command -v script >/dev/null; then
  shown=$(script -qec "$render $work/in-420jpeg.y4m -o $work/tty.y4m" /dev/null)
  [[ "$shown" == *"frame 5 of 5"*"fps"* ]] && pass "progress on a terminal" || fail "progress on a terminal: $shown"
  shown=$(script -qec "$render $work/in-420jpeg.y4m -o $work/tty.y4m --quiet" /dev/null)
  [ -z "$shown" ] && pass "--quiet on a terminal" || fail "--quiet on a terminal: $shown"
fi

echo "== malformed input: message, exit code, and no file left behind"
printf 'just some text\n' >text.y4m
head -c $(( $(stat -c %s in-444.y4m) - 1000 )) in-444.y4m >truncated.y4m
sed '1s/C420jpeg/C410/' in-420jpeg.y4m >c410.y4m
sed '1s/C444p16/C444p17/' in-444p16.y4m >c444p17.y4m
printf 'YUV4MPEG2 W0 H144 C444\nFRAME\n' >zero.y4m
printf 'YUV4MPEG2 W100000 H100000 C444\nFRAME\n' >huge.y4m
printf '\x89PNG\r\n\x1a\nnot really' >broken.png
mkdir -p mixed
cp png-rgb24.png mixed/f0.png && cp png-rgb24.png mixed/f1.png
ff -f lavfi -i "testsrc2=size=64x48" -frames:v 1 mixed/f2.png
# name | exit code | message part | output to check | command...
while IFS='|' read -r name code message output command; do
  rm -f "$output"
  eval "$command" >/dev/null 2>stderr.txt
  status=$?
  left=""
  # The output, or the temporary it is written to (.NAME.XXXXXXXX.part beside it).
  [ -e "$output" ] || compgen -G "$(dirname "$output")/.$(basename "$output").*.part" >/dev/null && left="yes"
  if [ "$status" != "$code" ]; then
    fail "$name: exit $status, expected $code ($(cat stderr.txt))"
  elif ! grep -qF -- "$message" stderr.txt; then
    fail "$name: message \"$(cat stderr.txt)\" lacks \"$message\""
  elif [ -n "$left" ]; then
    fail "$name: left $output behind"
  else
    pass "$name: $(head -n 1 stderr.txt)"
  fi
done <<CASES
missing file|1|missing.y4m: cannot open: No such file or directory|e.png|"$render" missing.y4m -o e.png
not Y4M|1|text.y4m: not a YUV4MPEG2 stream (it starts with "just some text")|e.png|"$render" text.y4m -o e.png
truncated frame|1|truncated.y4m: frame 4: truncated|e.y4m|"$render" truncated.y4m -o e.y4m
unsupported chroma|1|c410.y4m: header: unsupported colour space "C410"|e.png|"$render" c410.y4m -o e.png
unsupported bit depth|1|c444p17.y4m: header: unsupported colour space "C444p17"|e.png|"$render" c444p17.y4m -o e.png
zero width|1|zero.y4m: header: width 0 is outside 1..8192|e.png|"$render" zero.y4m -o e.png
absurd size|1|huge.y4m: header: width 100000 is outside 1..8192|e.png|"$render" huge.y4m -o e.png
empty standard input|1|standard input: empty input|e.y4m|"$render" - -o e.y4m </dev/null
PNG that does not decode|1|broken.png: not a valid PNG|e.png|"$render" broken.png -o e.png
frames of changing size|1|mixed/f2.png: frame 2 is 64x48 but the sequence started at 176x144|e.y4m|"$render" mixed/f%d.png -o e.y4m
trackbar out of range|2|--span: 6 is outside the range 0..5|e.png|"$render" --span 6 -o e.png
column beyond the frame|2|--x 900: the 720x576 frame has columns 0..719|e.png|"$render" --vertical --x 900 -o e.png
band beyond the frame|2|--width 600: the 720x576 frame has 576 rows (--every-line measures them all)|e.png|"$render" --width 600 -o e.png
checkbox value|2|--vectorscope: 2 is not a checkbox value (0 or 1)|e.png|"$render" --vectorscope=2 -o e.png
many frames into one PNG|1|e.png: a single PNG file holds one frame but in-444.y4m has more|e.png|"$render" in-444.y4m -o e.png
frames past the end|1|--frames starts at frame 10 but the material has 5 frames, the last being frame 4|e.y4m|"$render" in-444.y4m --frames 10- -o e.y4m
bad frame range|2|--frames 3-1: the last frame comes before the first|e.y4m|"$render" in-444.y4m --frames 3-1 -o e.y4m
unknown output format|1|e.avi: unknown output format|e.avi|"$render" -o e.avi
unwritable output|1|/nonexistent/e.png: cannot create|/nonexistent/e.png|"$render" -o /nonexistent/e.png
pattern size with an input|2|--size: applies only to the built-in pattern|e.png|"$render" in-444.y4m --size 64x64 -o e.png
bad pattern size|2|--size 0x10: expected WxH|e.png|"$render" --size 0x10 -o e.png
no output|2|--output is required|e.png|"$render"
CASES

echo "== a failing stream to standard output ends after its last complete frame"
"$render" truncated.y4m -o - >partial.y4m 2>/dev/null
header=$(head -n 1 partial.y4m | wc -c)
expected=$(( header + 4 * (6 + 3 * 176 * 144) ))
[ "$(stat -c %s partial.y4m)" = "$expected" ] && pass "four whole frames, nothing of the fifth" ||
  fail "partial stream is $(stat -c %s partial.y4m) bytes, expected $expected"

finish_checks "end-to-end"
