#!/usr/bin/env bash
# End-to-end checks of vistrace-render on encoded footage, with ffmpeg as the
# peer: HD bars in H.264 tagged BT.709, 10-bit ProRes, untagged HD, seeking
# with --frames, encoded outputs read back by ffprobe, and the command-line
# edges of such runs.
#   tests/render/footage_end_to_end.sh RENDERER WORK_DIR
# Exits 77 (skipped) when ffmpeg or python3 is not installed.
set -uo pipefail
render=$1
work=$2
source "$(dirname "$0")/end_to_end_common.sh"
require_tools ffmpeg ffprobe python3
start_work_dir "$work"
stream() { ffprobe -v error -select_streams v:0 -show_entries "stream=$2" -of csv=p=0 "$1"; }
# A figure of the first statistics record: figure FILE COMPONENT FIGURE
figure() { python3 -c 'import json,sys; r=json.loads(open(sys.argv[1]).readline()); print(r["components"][sys.argv[2]][sys.argv[3]])' "$@"; }
field() { python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())[sys.argv[2]])' "$@"; }
near() { python3 -c 'import sys; sys.exit(0 if abs(float(sys.argv[1]) - float(sys.argv[2])) <= float(sys.argv[3]) else 1)' "$@"; }

bt709=(-colorspace bt709 -color_primaries bt709 -color_trc bt709)
ff -f lavfi -i smptehdbars=size=1920x1080:rate=25 -frames:v 3 -c:v libx264 -pix_fmt yuv420p "${bt709[@]}" hd.mp4
# The same picture as ffmpeg itself decodes it: the same codes.
ff -i hd.mp4 -frames:v 1 -f yuv4mpegpipe hd-coded.y4m

echo "== HD bars tagged BT.709: the YC waveform reads the coded values, the vectorscope the picture in BT.601"
row=(--y 300 --frames 0)
"$render" hd.mp4 "${row[@]}" --stats coded.jsonl 2>start.txt || fail "YC waveform of hd.mp4: $(cat start.txt)"
"$render" hd-coded.y4m "${row[@]}" --matrix bt709 --stats peer-coded.jsonl -q || fail "YC waveform of hd-coded.y4m"
for c in Y Cb Cr; do
  for f in min max mean; do
    [ "$(figure coded.jsonl $c $f)" = "$(figure peer-coded.jsonl $c $f)" ] ||
      fail "coded $c $f: $(figure coded.jsonl $c $f), ffmpeg's decode gives $(figure peer-coded.jsonl $c $f)"
  done
done
[ "$(field coded.jsonl matrix)/$(field coded.jsonl host_colour)" = "bt709/coded" ] && pass "coded luma and chroma, named in the statistics" ||
  fail "statistics name $(field coded.jsonl matrix)/$(field coded.jsonl host_colour)"
grep -q "hd.mp4: bt709 (from the stream), limited range (from the stream), chroma left.*; measures row 300 of 1080$" start.txt &&
  pass "start line names the colour and the rows measured" || fail "start line: $(cat start.txt)"
"$render" hd.mp4 --frames 0 --vertical --x 10 --width 5 --stats /dev/null 2>start.txt &&
  grep -q "; measures columns 10 to 14 of 1920$" start.txt &&
  "$render" hd.mp4 --frames 0 --every-line --stats /dev/null 2>start.txt && grep -q "; measures every row (1080)$" start.txt &&
  pass "start line: columns 10 to 14, every row" || fail "start line of a band: $(cat start.txt)"
"$render" hd.mp4 "${row[@]}" --quiet --stats /dev/null 2>quiet.txt
[ ! -s quiet.txt ] && pass "no start line under --quiet" || fail "--quiet: $(cat quiet.txt)"

# A red field of 191/255 coded in BT.709: coded Y 652.2, Cb -351.5; in BT.601 Y 917.3, Cb -517.6; Cr 1534 both
# ways; within about one 8-bit code step (18.7), as ffmpeg rounds the codes.
ff -f lavfi -i color=c=0xBF0000:size=1280x720:rate=25 -frames:v 1 \
  -vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -c:v libx264 -qp 0 "${bt709[@]}" red.mp4
"$render" red.mp4 --stats red-coded.jsonl -q && "$render" red.mp4 --vectorscope --stats red-601.jsonl -q ||
  fail "red.mp4 does not render"
ok=1
for want in "red-coded.jsonl Y 652.2" "red-coded.jsonl Cb -351.5" "red-coded.jsonl Cr 1534" \
            "red-601.jsonl Cb -517.6" "red-601.jsonl Cr 1534"; do
  set -- $want
  near "$(figure "$1" "$2" mean)" "$3" 20 || { ok=0; fail "$1 $2 mean $(figure "$1" "$2" mean), expected $3"; }
done
[ "$(field red-601.jsonl host_colour)" = "bt601" ] || { ok=0; fail "vectorscope statistics: host_colour $(field red-601.jsonl host_colour)"; }
[ $ok = 1 ] && pass "the YC waveform reads BT.709 red as coded, the vectorscope in BT.601"
"$render" red.mp4 --vectorscope --host-colour coded --stats forced.jsonl -q
[ "$(figure forced.jsonl Cb mean)" = "$(figure red-coded.jsonl Cb mean)" ] && pass "--host-colour coded for the vectorscope" ||
  fail "--host-colour coded: Cb mean $(figure forced.jsonl Cb mean), coded $(figure red-coded.jsonl Cb mean)"
"$render" red.mp4 --host-colour bt601 --stats forced.jsonl -q
[ "$(figure forced.jsonl Cb mean)" = "$(figure red-601.jsonl Cb mean)" ] && pass "--host-colour bt601 for the YC waveform" ||
  fail "--host-colour bt601: Cb mean $(figure forced.jsonl Cb mean), converted $(figure red-601.jsonl Cb mean)"

echo "== the whole HD frame is measurable"
"$render" hd.mp4 --frames 0 --y 700 --width 380 --stats band.jsonl -q &&
  [ "$(field band.jsonl first_line),$(field band.jsonl line_count)" = "700,380" ] && pass "--y 700 --width 380 on 1080p" ||
  fail "--y 700 --width 380: $(cat band.jsonl)"
"$render" hd.mp4 --frames 0 --vertical --every-line --stats band.jsonl -q &&
  [ "$(field band.jsonl first_line),$(field band.jsonl line_count)" = "0,1920" ] && pass "--every-line --vertical" ||
  fail "--every-line: $(cat band.jsonl)"
"$render" hd.mp4 --y 1080 --summary 2>err.txt
[ $? = 2 ] && grep -q -- "--y 1080: the 1920x1080 frame has rows 0..1079" err.txt && pass "--y past the frame" ||
  fail "--y 1080: $(cat err.txt)"
"$render" --help | grep -q "the host's trackbar offers 0..575" && pass "--help names the host's ranges" || fail "--help"
"$render" --help | grep -q "The waveform's graticule: grey lines at 0% (the bottom of the level axis), 50% and 100%" &&
  pass "--help says what the graticule's lines mean" || fail "--help lacks the graticule"

echo "== untagged HD, 10-bit ProRes"
ff -f lavfi -i smptehdbars=size=1280x720:rate=25 -frames:v 2 -c:v libx264 -pix_fmt yuv420p untagged.mp4
"$render" untagged.mp4 --summary 2>err.txt
grep -q "untagged.mp4: no colour matrix tagged; a picture of 720 lines is read as bt709" err.txt &&
  pass "notice for untagged HD" || fail "untagged HD: $(cat err.txt)"
ff -f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 4 -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le "${bt709[@]}" pr.mov
"$render" pr.mov --span 1 -o pr.mp4 -q 2>err.txt && [ "$(stream pr.mp4 codec_name,pix_fmt,nb_frames)" = "h264,yuv420p,4" ] &&
  pass "10-bit ProRes in, H.264 out" || fail "ProRes: $(cat err.txt) $(stream pr.mp4 codec_name,pix_fmt,nb_frames)"

mkdir -p jpg && ff -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 5 jpg/f%03d.jpg
"$render" 'jpg/f%03d.jpg' --stats jpg.jsonl -q 2>err.txt && [ "$(wc -l <jpg.jsonl)" -eq 5 ] &&
  [ "$(field jpg.jsonl range)" = "full" ] && pass "JPEG sequence, full range from the stream" ||
  fail "JPEG sequence: $(cat err.txt) $(head -c 300 jpg.jsonl)"

echo "== image sequences of every format alike: gaps, --start-number, a first number other than 0 or 1"
mkdir -p seq && cd seq || exit 1
for ext in png jpg tiff dpx; do
  ff -f lavfi -i testsrc2=size=64x48 -frames:v 10 -start_number 0 "g%d.$ext" && rm "g5.$ext"
  ff -f lavfi -i testsrc2=size=64x48 -frames:v 3 -start_number 7 "s%03d.$ext"
  # arguments | frames read | first frame's number in the statistics
  while IFS='|' read -r arguments frames; do
    # shellcheck disable=SC2086
    "$render" $arguments -q --stats seq.jsonl 2>err.txt
    status=$?
    [ "$status" = 0 ] && [ "$(wc -l <seq.jsonl)" = "$frames" ] && pass "$arguments: $frames frames" ||
      fail "$arguments: exit $status, $(wc -l <seq.jsonl) frames, expected $frames ($(cat err.txt))"
  done <<CASES
g%d.$ext|5
g%d.$ext --start-number 2|3
s%03d.$ext|3
CASES
  "$render" "g%d.$ext" --start-number 5 -q -o e.y4m 2>err.txt
  [ $? = 1 ] && grep -qF "g%d.$ext: no file of the sequence exists" err.txt && pass "$ext: --start-number at the gap: $(cat err.txt)" ||
    fail "$ext: --start-number 5: $(cat err.txt)"
done
cd .. || exit 1

echo "== palettes through their entries, untagged grey as full range, the decoder's size limit"
ff -f lavfi -i testsrc2=size=64x48 -frames:v 1 -pix_fmt pal8 pal.bmp
ff -i pal.bmp -pix_fmt rgb24 pal-rgb.png
ff -i pal.bmp -c:v png pal-png.mkv
ff -i pal.bmp -c:v rawvideo -pix_fmt pal8 pal-raw.avi
"$render" pal-rgb.png --vectorscope --every-line --stats pal-rgb.jsonl -q
for file in pal.bmp pal-png.mkv pal-raw.avi; do
  "$render" "$file" --vectorscope --every-line --stats pal.jsonl -q 2>err.txt || fail "$file: $(cat err.txt)"
  ok=1
  for c in Y Cb Cr; do
    near "$(figure pal.jsonl $c mean)" "$(figure pal-rgb.jsonl $c mean)" 4 || ok=0
  done
  [ $ok = 1 ] && pass "palette $file: Cb mean $(figure pal.jsonl Cb mean), as the RGB picture's $(figure pal-rgb.jsonl Cb mean)" ||
    fail "palette $file: Y/Cb/Cr means $(figure pal.jsonl Y mean)/$(figure pal.jsonl Cb mean)/$(figure pal.jsonl Cr mean), the RGB picture's $(figure pal-rgb.jsonl Y mean)/$(figure pal-rgb.jsonl Cb mean)/$(figure pal-rgb.jsonl Cr mean)"
done
{ printf 'P5\n4 2\n255\n'; printf '\x10\x10\x10\x10\xeb\xeb\xeb\xeb'; } >grey.pgm
"$render" grey.pgm --y 0 --stats grey.jsonl 2>err.txt
[ "$(figure grey.jsonl Y mean)" = 257.0 ] && grep -qF "grey.pgm: no colour range tagged; luma-only pictures are read as full range, as FFmpeg reads them" err.txt &&
  pass "untagged grey: code 16 is Y 257 (full range), with the notice" || fail "untagged grey: Y $(figure grey.jsonl Y mean), $(cat err.txt)"
"$render" grey.pgm --y 0 --range limited --stats grey.jsonl -q && [ "$(figure grey.jsonl Y mean)" = 0.0 ] &&
  pass "--range limited reads grey 16 as black" || fail "--range limited on grey: Y $(figure grey.jsonl Y mean)"
mkdir -p big && ff -f lavfi -i testsrc2=size=320x240 -frames:v 3 big/f%d.jpg &&
  ff -f lavfi -i color=c=red:size=12000x12000 -frames:v 1 -pix_fmt yuvj420p big/f4.jpg
/usr/bin/time -f %M -o rss.txt "$render" 'big/f%d.jpg' -o big.y4m -q 2>err.txt
status=$?
[ "$(tail -n 1 rss.txt)" -lt 200000 ] && [ $status = 3 ] &&
  pass "a 12000x12000 picture amid 320x240 ones is refused by the decoder before it allocates ($(tail -n 1 rss.txt) KB at most), and the run says its input was damaged" ||
  fail "12000x12000 picture: exit $status, $(cat err.txt), $(tail -n 1 rss.txt) KB"
# FFmpeg's own lines: as our messages by default, none under -q, as FFmpeg writes them under --verbose.
"$render" 'big/f%d.jpg' -o big.y4m 2>err.txt
grep -qF "big/f%d.jpg: error from FFmpeg's IMGUTILS: Picture size 12000x12000 exceeds" err.txt && ! grep -q "@ 0x" err.txt &&
  pass "FFmpeg's error as a message of ours, without addresses" || fail "FFmpeg's lines by default: $(cat err.txt)"
"$render" 'big/f%d.jpg' -o big.y4m -q 2>err.txt
! grep -q "FFmpeg\|IMGUTILS" err.txt && pass "-q: nothing of FFmpeg's" || fail "-q shows FFmpeg's lines: $(cat err.txt)"
"$render" 'big/f%d.jpg' -o big.y4m --verbose 2>err.txt
grep -q "^\[mjpeg @ 0x[0-9a-f]*\] \[IMGUTILS @ 0x[0-9a-f]*\] Picture size 12000x12000" err.txt &&
  pass "--verbose: FFmpeg's lines as FFmpeg writes them" || fail "--verbose: $(cat err.txt)"

echo "== the stream decoded: FFmpeg's choice by default, --stream N"
ff -f lavfi -i testsrc2=size=64x48 -f lavfi -i testsrc2=size=32x24 -frames:v 2 -map 0 -map 1 \
  -disposition:v:0 0 -disposition:v:1 default two.mkv
"$render" two.mkv -q --stats two.jsonl && [ "$(field two.jsonl samples)" = 32 ] &&
  "$render" two.mkv -q --stream 0 --stats two.jsonl && [ "$(field two.jsonl samples)" = 64 ] &&
  pass "the stream marked default, or --stream 0" || fail "stream choice: $(cat two.jsonl)"
"$render" two.mkv --stream 2 -o e.y4m 2>err.txt
[ $? = 1 ] && grep -qF "two.mkv: --stream 2: no video stream of that number; its video streams are 0, 1" err.txt &&
  pass "--stream past the streams: $(cat err.txt)" || fail "--stream 2: $(cat err.txt)"

echo "== encoded output: playable, tagged, at the input's rate; lossless FFV1"
ff -f lavfi -i testsrc2=size=320x240:rate=30000/1001 -frames:v 40 -g 12 -c:v libx264 -pix_fmt yuv420p clip.mp4
"$render" clip.mp4 --vectorscope -o scope.mp4 -q || fail "vectorscope to mp4"
got=$(stream scope.mp4 codec_name,pix_fmt,color_space,color_range,r_frame_rate,nb_frames)
[ "$got" = "h264,yuv420p,tv,smpte170m,30000/1001,40" ] && pass "mp4: $got" || fail "mp4: $got"
"$render" clip.mp4 --frames 0-4 --codec ffv1 -o lossless.mkv -q && "$render" clip.mp4 --frames 0-4 -o plain.y4m -q &&
  ff -i lossless.mkv -f rawvideo -pix_fmt yuv444p lossless.raw && ff -i plain.y4m -f rawvideo -pix_fmt yuv444p plain.raw &&
  cmp -s lossless.raw plain.raw && pass "FFV1 holds what Y4M holds" || fail "FFV1 differs from Y4M output"
"$render" clip.mp4 --codec ffv1 -o e.mp4 2>err.txt
[ $? = 2 ] && [ ! -e e.mp4 ] && grep -q "FFV1 does not go into .mp4" err.txt && pass "FFV1 in .mp4 refused" || fail "ffv1 mp4: $(cat err.txt)"

echo "== --frames seeks to the same frames that decoding from the start gives"
"$render" clip.mp4 --stats all.jsonl -q
"$render" clip.mp4 --frames 29-31 --span 2 --stats seek.jsonl -q
python3 - all.jsonl seek.jsonl <<'PY' && pass "--frames 29-31 with span 2" || fail "--frames 29-31 differs from the full run"
import json, sys
every = {r["frame"]: r for r in map(json.loads, open(sys.argv[1]))}
sought = [json.loads(line) for line in open(sys.argv[2])]
sys.exit(0 if [r["frame"] for r in sought] == [29, 30, 31] and all(r == every[r["frame"]] for r in sought) else 1)
PY

echo "== runs without image output, threads, standard input"
"$render" clip.mp4 --summary 2>/dev/null && "$render" clip.mp4 -o /dev/null -q && pass "--summary alone, -o /dev/null" ||
  fail "no image output"
"$render" clip.mp4 2>err.txt
[ $? = 2 ] && grep -q -- "--output is required unless --stats, --summary, --report or --limits is given" err.txt && pass "no output at all refused" ||
  fail "no output: $(cat err.txt)"
"$render" clip.mp4 --threads 1 --stats one.jsonl -q && "$render" clip.mp4 --threads 6 --stats six.jsonl -q &&
  cmp -s one.jsonl six.jsonl && pass "--threads 1 and 6 agree" || fail "--threads 1 and 6 differ"
"$render" - -o e.y4m </dev/null 2>err.txt
[ $? = 1 ] && grep -q "standard input" err.txt && pass "empty standard input: $(cat err.txt)" || fail "empty stdin: $(cat err.txt)"
"$render" -o e.png --x 10 --vectorscope --rgb 2>err.txt
grep -q -- "--x has no effect" err.txt && grep -q -- "--rgb has no effect" err.txt && pass "warnings for ignored settings" ||
  fail "ignored settings: $(cat err.txt)"

finish_checks "footage"
