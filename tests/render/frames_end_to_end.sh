#!/usr/bin/env bash
# End-to-end checks that frames are the frames asked for, on files ffmpeg
# makes here: --frames N renders the Nth frame of a full run, byte for byte,
# on every container and codec (constant and variable rate, progressive and
# interlaced); interlaced chroma by field; damaged files rendered as far as
# they decode, the losses named, the numbers kept, the same on one thread
# and many; a change of size; times and drop-frame timecodes.
#   tests/render/frames_end_to_end.sh RENDERER WORK_DIR
# Exits 77 (skipped) when ffmpeg or python3 is not installed.
set -uo pipefail
render=$1
work=$2
source "$(dirname "$0")/end_to_end_common.sh"
require_tools ffmpeg ffprobe python3
start_work_dir "$work"

# y4m.py count FILE: its frames; y4m.py kept: see below. y4m.py same FULL OFFSET PART...: each PART holds the frames
# of FULL from OFFSET on (a PART named one-N.y4m holds frame N alone); prints those that do not.
cat > y4m.py <<'PY'
import re, sys
def frames(path):
    data = open(path, 'rb').read()
    at = data.index(b'\n') + 1
    header = data[:at].split()
    width = int(next(t for t in header if t.startswith(b'W'))[1:])
    height = int(next(t for t in header if t.startswith(b'H'))[1:])
    colour = next((t[1:] for t in header if t.startswith(b'C')), b'420')
    size = int({b'444': 3, b'422': 2}.get(colour[:3], 1.5) * width * height * (2 if b'p' in colour else 1))
    out = []
    while at < len(data):
        at = data.index(b'\n', at) + 1
        out.append(data[at:at + size])
        at += size
    return out
if sys.argv[1] == 'count':
    print(len(frames(sys.argv[2])))
    sys.exit(0)
if sys.argv[1] == 'kept':
    # y4m.py kept RECORDS PART GOOD KEYS: the frames of PART before the first loss and from the first key
    # frame (every KEYS) after the last that equal GOOD's of their numbers, and how many there are.
    import json
    records = [json.loads(line) for line in open(sys.argv[2])]
    part, good, keys = frames(sys.argv[3]), frames(sys.argv[4]), int(sys.argv[5])
    losses = [r["frame"] - r["missing_before"] for r in records if r["damaged"] or r["missing_before"]]
    last = max(r["frame"] for r in records if r["damaged"] or r["missing_before"]) if losses else -1
    clean = [(i, r["frame"]) for i, r in enumerate(records)
             if not losses or r["frame"] < min(losses) or r["frame"] >= (last // keys + 1) * keys]
    print(sum(part[i] == good[n] for i, n in clean), len(clean))
    sys.exit(0)
full = frames(sys.argv[2])
offset = int(sys.argv[3])
for part in sys.argv[4:]:
    single = re.search(r'one-(\d+)\.y4m$', part)
    got = frames(part)
    want = full[int(single.group(1)):int(single.group(1)) + 1] if single else full[offset:]
    if got != want:
        print(part, end=' ')
PY
count() { python3 y4m.py count "$1"; }
# A field of every statistics record: records FILE FIELD
records() { python3 -c 'import json,sys; print(" ".join(str(json.loads(l)[sys.argv[2]]) for l in open(sys.argv[1])))' "$@"; }
seeing=(--side-by-side -q)

# 40 frames of a moving picture, 160x120 (interlaced ones 160x128), key frames every 12.
src=(-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 40)
isrc=(-f lavfi -i testsrc2=size=160x128:rate=25 -frames:v 40)
x264=(-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p)
# Variable rate: each frame shown for 1 to 3 ticks of 1/50 s.
vfr=(-vf "setpts='(N+floor(N/3)+floor(N/5))/50/TB'" -fps_mode vfr -enc_time_base 1/50)
ff "${src[@]}" "${x264[@]}" mp4-h264.mp4
# B pictures that no picture refers to, which a seek passes over undecoded.
ff "${src[@]}" -c:v libx264 -g 12 -bf 3 -x264-params b-pyramid=none -pix_fmt yuv420p mp4-h264-flat-b.mp4
ff "${src[@]}" "${x264[@]}" "${vfr[@]}" -video_track_timescale 50 mp4-h264-vfr.mp4
ff "${src[@]}" "${x264[@]}" mkv-h264.mkv
ff "${src[@]}" "${x264[@]}" "${vfr[@]}" mkv-h264-vfr.mkv
ff "${src[@]}" "${x264[@]}" ts-h264.ts
ff "${src[@]}" "${x264[@]}" -f mpegts m2ts-h264.m2ts
ff "${src[@]}" -c:v libx265 -g 12 -bf 2 -pix_fmt yuv420p -x265-params log-level=none ts-hevc.ts
ff "${src[@]}" -c:v mpeg2video -g 12 -bf 2 mpg-mpeg2.mpg
ff "${src[@]}" -c:v mpeg2video -g 12 -bf 2 mxf-mpeg2.mxf
ff "${src[@]}" -c:v prores_ks -profile:v 2 mov-prores.mov
ff -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 12 -c:v dnxhd -b:v 90M -pix_fmt yuv422p mxf-dnxhd.mxf
ff "${src[@]}" -c:v libvpx-vp9 -g 12 -deadline realtime -cpu-used 8 webm-vp9.webm
ff -i mp4-h264.mp4 -c copy avi-h264.avi
ff -i mp4-h264.mp4 -c copy -bsf:v h264_mp4toannexb raw-h264.h264
ff "${isrc[@]}" "${x264[@]}" -flags +ildct+ilme -x264-params tff=1 ts-h264-tff.ts
ff "${isrc[@]}" -c:v mpeg2video -g 12 -bf 2 -flags +ildct+ilme -top 1 mpg-mpeg2-tff.mpg
# A stream that starts late: its first timestamp is 10 s in.
ff "${src[@]}" "${x264[@]}" -output_ts_offset 10 ts-h264-late.ts
mkdir -p seq && ff "${src[@]}" seq/%03d.jpg

echo "== --frames N is frame N of the full run"
cases=(mp4-h264.mp4 mp4-h264-flat-b.mp4 mp4-h264-vfr.mp4 mkv-h264.mkv mkv-h264-vfr.mkv ts-h264.ts m2ts-h264.m2ts ts-hevc.ts
       mpg-mpeg2.mpg mxf-mpeg2.mxf mov-prores.mov mxf-dnxhd.mxf webm-vp9.webm avi-h264.avi raw-h264.h264
       ts-h264-tff.ts mpg-mpeg2-tff.mpg ts-h264-late.ts seq/%03d.jpg)
for file in "${cases[@]}"; do
  name=${file//\//-}
  "$render" "$file" "${seeing[@]}" -o "full-$name.y4m" 2>err.txt || { fail "$file: full run: $(cat err.txt)"; continue; }
  total=$(count "full-$name.y4m")
  # The start, the middle, just after a key frame (13), a seek backwards is the next file's first, the last.
  points=(0 $((total / 2)) 13 $((total - 1)))
  [ "$total" -lt 14 ] && points=(0 $((total / 2)) 1 $((total - 1)))
  bad=""
  rm -f one-*.y4m
  for n in "${points[@]}"; do
    "$render" "$file" "${seeing[@]}" --frames "$n" -o "one-$n.y4m" 2>err.txt || bad+=" $n:($(cat err.txt))"
  done
  # A range from the middle to the end: every frame as in the full run.
  half=$((total / 2))
  "$render" "$file" "${seeing[@]}" --frames "$half-" -o rest.y4m --threads 1 2>err.txt || bad+=" $half-:($(cat err.txt))"
  bad+=$(python3 y4m.py same "full-$name.y4m" "$half" one-*.y4m rest.y4m)
  [ -z "$bad" ] && pass "$file: frames ${points[*]} and $half- of $total as in the full run" ||
    fail "$file: frames differ from the full run:$bad"
done
# Where a full run's frame count meets the container's own.
[ "$(count full-mp4-h264.mp4.y4m)/$(count full-avi-h264.avi.y4m)/$(count full-raw-h264.h264.y4m)" = 40/40/40 ] &&
  pass "40 frames from mp4, avi and raw H.264" || fail "frame counts: mp4 $(count full-mp4-h264.mp4.y4m), avi $(count full-avi-h264.avi.y4m), raw $(count full-raw-h264.h264.y4m)"

echo "== ranges past the end name the last frame"
check_cases none.y4m <<'CASES'
a frame past the end|1|has 40 frames, the last being frame 39|"$render" ts-h264.ts --frames 40 -o none.y4m -q
the end of a raw stream|1|has 40 frames, the last being frame 39|"$render" raw-h264.h264 --frames 45 -o none.y4m -q
a range running past the end|0|ends before frame 60; rendered frames 30 to 39|"$render" avi-h264.avi --frames 30-60 -o none.y4m -q
a timecode that is none|2|00:00:01:30 is no timecode of ts-h264.ts|"$render" ts-h264.ts --frames 00:00:01:30 -o none.y4m -q
a time that is not one|2|expected P, A-B or A-|"$render" ts-h264.ts --frames 1.5x -o none.y4m -q
CASES

echo "== times and timecodes"
"$render" mp4-h264-vfr.mp4 --stats vfr.jsonl -q
pts_times() { ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 "$1" | tr -d , | tr '\n' ' '; }
in_times=$(pts_times mp4-h264-vfr.mp4)
python3 -c 'import sys; a=[float(x) for x in sys.argv[1].split()]; b=[float(x) for x in sys.argv[2].split()]; sys.exit(0 if len(a)==len(b)==40 and len(set(round(y-x,3) for x,y in zip(a,a[1:])))>1 and all(abs(x-y)<1e-6 for x,y in zip(a,b)) else 1)' "$(records vfr.jsonl time)" "$in_times" &&
  pass "variable-rate times in the statistics" || fail "VFR times: $(records vfr.jsonl time | cut -c1-120), ffprobe: $in_times"
"$render" mp4-h264-vfr.mp4 --frames 0.5s-0.8s --stats part.jsonl -q
[ "$(records part.jsonl frame)" = "$(python3 -c 'import sys; t=[float(x) for x in sys.argv[1].split()]; print(" ".join(str(n) for n in range(40) if 0.5 <= t[n] <= 0.8 or (t[n] < 0.5 and n + 1 < 40 and t[n+1] > 0.5)))' "$in_times")" ] &&
  pass "--frames 0.5s-0.8s on variable rate" || fail "--frames 0.5s-0.8s: frames $(records part.jsonl frame)"
"$render" mp4-h264-vfr.mp4 "${seeing[@]}" -o vfr-out.mp4
out_times=$(pts_times vfr-out.mp4)
python3 -c 'import sys; a=[float(x) for x in sys.argv[1].split()]; b=[float(x) for x in sys.argv[2].split()]; sys.exit(0 if len(a)==len(b) and all(abs((x-a[0])-(y-b[0]))<1e-3 for x,y in zip(a,b)) else 1)' "$out_times" "$in_times" &&
  pass "the mp4 output keeps the variable-rate times" || fail "VFR output times: $out_times / $in_times"
"$render" mp4-h264-vfr.mp4 -o vfr.y4m -q 2>err.txt
grep -q "notice: vfr.y4m holds one frame rate" err.txt && pass "a Y4M output says it cannot keep variable times" ||
  fail "Y4M of variable-rate input: $(cat err.txt)"
ff -f lavfi -i testsrc2=size=64x48:rate=30000/1001 -frames:v 1850 -c:v mpeg2video -timecode '00:59:59;20' ntsc.mxf
"$render" ntsc.mxf --stats ntsc.jsonl -q
python3 - ntsc.jsonl <<'PY' && pass "29.97 drop-frame timecodes from the MXF start timecode" || fail "drop-frame timecodes"
import json, sys
codes = [json.loads(l)["timecode"] for l in open(sys.argv[1])]
want = {0: "00:59:59;20", 9: "00:59:59;29", 10: "01:00:00;00", 1809: "01:00:59;29", 1810: "01:01:00;02"}
bad = {n: codes[n] for n in want if codes[n] != want[n]}
print("timecodes off:", bad) if bad else None
sys.exit(1 if bad else 0)
PY
"$render" ntsc.mxf --frames 01:01:00\;02 --stats one.jsonl -q &&
  [ "$(records one.jsonl frame)" = 1810 ] && pass "--frames by a drop-frame timecode" || fail "--frames 01:01:00;02: $(cat one.jsonl | cut -c1-80)"
ff -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 3 -c:v libx264 -timecode 10:00:00:00 tmcd.mov
"$render" tmcd.mov --stats tmcd.jsonl -q
[ "$(records tmcd.jsonl timecode)" = "10:00:00:00 10:00:00:01 10:00:00:02" ] && pass "timecodes from a mov tmcd track" ||
  fail "tmcd timecodes: $(records tmcd.jsonl timecode)"
"$render" ts-h264-late.ts --frames 1 --stats late.jsonl -q
[ "$(records late.jsonl time) $(records late.jsonl timecode)" = "0.04 00:00:00:01" ] && pass "a late-starting stream counts from its first frame" ||
  fail "late stream: $(records late.jsonl time) $(records late.jsonl timecode)"

echo "== interlaced chroma by field"
# Top field red, bottom field blue, coded 4:2:0 interlaced: chroma rows alternate between the fields.
ff -f lavfi -i "color=black:s=64x64:r=25,format=yuv420p,geq=lum='if(mod(Y\,2)\,41\,81)':cb='if(mod(Y\,2)\,240\,90)':cr='if(mod(Y\,2)\,110\,240)'" \
  -frames:v 1 -c:v libx264 -qp 0 -flags +ildct+ilme -x264-params tff=1 fields.mp4
ff -i fields.mp4 -f yuv4mpegpipe - | sed '1s/ I[pbt?m] / It /' > fields.y4m
for row in 0 1 2 3; do
  "$render" fields.mp4 --y $row --stats "row$row.jsonl" -q
  "$render" fields.y4m --y $row --stats "y4m$row.jsonl" -q
done
python3 - <<'PY' && pass "4:2:0 chroma of each field stays its own (mp4 and Y4M It)" || fail "interlaced chroma"
import json
bad = []
for row in range(4):
    for source in ("row", "y4m"):
        c = json.loads(open(f"{source}{row}.jsonl").readline())["components"]
        cb, cr = c["Cb"]["mean"], c["Cr"]["mean"]
        red = row % 2 == 0
        if (red and not (cr > 1000 and cb < 0)) or (not red and not (cb > 1000 and cr < 0)):
            bad.append((source, row, cb, cr))
print(bad) if bad else None
raise SystemExit(1 if bad else 0)
PY
"$render" fields.mp4 --y 2 --field-order progressive --stats prog.jsonl -q
python3 -c 'import json; c=json.loads(open("prog.jsonl").readline())["components"]; raise SystemExit(0 if c["Cb"]["mean"] > 0 else 1)' &&
  pass "--field-order progressive mixes the fields' chroma" || fail "--field-order progressive"
"$render" fields.mp4 -o fields-out.mkv -q
[ "$(ffprobe -v error -select_streams v:0 -show_entries stream=field_order -of csv=p=0 fields-out.mkv)" = tt ] &&
  pass "the mkv output is tagged top field first" || fail "output field order: $(ffprobe -v error -select_streams v:0 -show_entries stream=field_order -of csv=p=0 fields-out.mkv)"
ff -f lavfi -i testsrc2=size=144x108:rate=25 -frames:v 2 -c:v libx264 -vf setsar=4/3 hdv.mp4
"$render" hdv.mp4 -o hdv-out.mp4 -q
[ "$(ffprobe -v error -select_streams v:0 -show_entries stream=sample_aspect_ratio -of csv=p=0 hdv-out.mp4)" = 4:3 ] &&
  pass "the sample aspect ratio reaches the mp4 output" || fail "output SAR: $(ffprobe -v error -select_streams v:0 -show_entries stream=sample_aspect_ratio -of csv=p=0 hdv-out.mp4)"

echo "== damaged input"
ff -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 100 -c:v libx264 -g 25 -keyint_min 25 -sc_threshold 0 -bf 2 -pix_fmt yuv420p -movflags +faststart good.mp4
size=$(stat -c %s good.mp4)
head -c $((size / 2)) good.mp4 > cut.mp4
python3 - good.mp4 garbage.mp4 flipped.mp4 <<'PY'
import random, sys
data = bytearray(open(sys.argv[1], 'rb').read())
rnd = random.Random(7)
garbage = bytearray(data)
middle = len(data) // 2
garbage[middle:middle + 20000] = bytes(rnd.randrange(256) for _ in range(20000))
open(sys.argv[2], 'wb').write(garbage)
flipped = bytearray(data)
for _ in range(40):
    at = rnd.randrange(len(data) // 8, len(data))
    flipped[at] ^= 1 << rnd.randrange(8)
open(sys.argv[3], 'wb').write(flipped)
PY
"$render" good.mp4 "${seeing[@]}" -o good.y4m
for file in cut.mp4 garbage.mp4 flipped.mp4; do
  runs=""
  for threads in 1 0; do
    "$render" "$file" "${seeing[@]}" --threads $threads -o "d$threads.y4m" --stats "d$threads.jsonl" --summary 2>"err$threads.txt"
    runs+=" $?"
  done
  # Same frames, same numbers, same words whatever the threads.
  same=1
  cmp -s d1.y4m d0.y4m && cmp -s d1.jsonl d0.jsonl && diff <(grep -v '^[ []' err1.txt) <(grep -v '^[ []' err0.txt) >/dev/null || same=0
  numbers=$(records d1.jsonl frame)
  # Frames before the damage, and from the key frame after it, are the good file's frames of their numbers
  # (damage spreads to the frames that refer to a damaged one, which the decoder does not flag).
  good_kept=$(python3 y4m.py kept d1.jsonl d1.y4m good.y4m 25)
  if [ "$runs" != " 3 3" ]; then
    fail "$file: exit statuses$runs, expected 3 3 ($(head -n 3 err1.txt))"
  elif [ $same = 0 ]; then
    fail "$file: --threads 1 and the default differ"
  elif ! grep -q "warning: $file" err1.txt; then
    fail "$file: no warning names the loss: $(cat err1.txt)"
  elif [ "$(echo $good_kept | cut -d' ' -f1)" != "$(echo $good_kept | cut -d' ' -f2)" ]; then
    fail "$file: undamaged frames differ from the good file's of their numbers ($good_kept)"
  else
    pass "$file: $(echo $numbers | wc -w) frames kept at their numbers, exit 3, the same on one thread: $(grep -m1 warning err1.txt)"
  fi
done
grep -q "the stream ends early" err1.txt >/dev/null
"$render" cut.mp4 -o cut.y4m -q 2>err.txt
[ $? = 3 ] && [ "$(count cut.y4m)" -gt 0 ] && grep -q "the stream ends early, after frame" err.txt &&
  pass "a cut-off mp4 keeps what it rendered: $(grep -o 'ends early[^;]*' err.txt)" || fail "cut-off mp4: $(cat err.txt)"
# The picture the end of the file cuts short is no frame: where the file is cut, the last frame read is the last one
# the stream has, and --frames names it (a seek reads the same frames as the run straight through).
for part in 3 5 7; do
  head -c $((size * part / 10)) good.mp4 > "cut$part.mp4"
  "$render" "cut$part.mp4" --stats all.jsonl -o /dev/null -q 2>/dev/null
  last=$(records all.jsonl frame | tr ' ' '\n' | tail -n 1)
  "$render" "cut$part.mp4" --frames "$last-" --stats end.jsonl -o /dev/null -q 2>err.txt
  status=$?
  if [ $status = 3 ] && [ "$(cat end.jsonl)" = "$(tail -n 1 all.jsonl)" ] && grep -q "ends early, after frame $last " err.txt; then
    pass "cut at $part/10: frame $last is the last, alone or in the run"
  else
    fail "cut at $part/10: --frames $last- exit $status, $(cut -c1-60 end.jsonl) vs $(tail -n 1 all.jsonl | cut -c1-60); $(cat err.txt)"
  fi
done
# A frame the file lists that does not decode, asked for alone: named missing, nothing written.
ff -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 20 -c:v mjpeg -bsf:v "noise=amount='if(eq(n\,12)\,1\,0)'" hole.mp4
rm -f hole.png
"$render" hole.mp4 --frames 12 -o hole.png -q 2>err.txt
status=$?
[ $status = 1 ] && [ ! -e hole.png ] && grep -q "frame 12 is missing: the material lists it" err.txt &&
  pass "a missing frame asked for alone is named missing: $(grep -m1 -o 'frame 12 is missing[^;]*' err.txt)" ||
  fail "--frames 12 on a missing frame: exit $status, $(cat err.txt)"
"$render" hole.mp4 --frames 11-13 --stats hole.jsonl -o /dev/null -q 2>err.txt
status=$?
[ $status = 3 ] && [ "$(records hole.jsonl frame)" = "11 13" ] && [ "$(records hole.jsonl missing_before)" = "0 1" ] &&
  pass "about it, the frames keep their numbers and the loss is counted" ||
  fail "--frames 11-13 about a missing frame: exit $status, frames $(records hole.jsonl frame), $(cat err.txt)"

echo "== a change of size mid-stream"
ff -f lavfi -i testsrc2=size=160x90:rate=25 -frames:v 5 -c:v libx264 -pix_fmt yuv420p small.ts
ff -f lavfi -i testsrc2=size=320x180:rate=25 -frames:v 5 -c:v libx264 -pix_fmt yuv420p big.ts
cat small.ts big.ts > change.ts
"$render" change.ts --every-line --stats change.jsonl -o change-%02d.png 2>err.txt
status=$?
sizes=$(records change.jsonl samples)
[ $status = 0 ] && [ "$sizes" = "14400 14400 14400 14400 14400 57600 57600 57600 57600 57600" ] &&
  [ "$(python3 -c 'import struct; d=open("change-09.png","rb").read(); print(struct.unpack(">II", d[16:24]))')" = "(320, 180)" ] &&
  pass "statistics and PNG frames follow 160x90 to 320x180" || fail "size change: exit $status, samples $sizes, $(cat err.txt)"
"$render" change.ts "${seeing[@]}" -o change.mp4 2>err.txt
[ $? = 0 ] && [ "$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 change.mp4)" = 10 ] &&
  grep -q "notice: change.mp4" err.txt && pass "the video output keeps its first size: $(grep -m1 notice err.txt)" ||
  fail "video output across the size change: $(cat err.txt)"

finish_checks "frames"
