#!/usr/bin/env bash
# End-to-end checks of the renderer's QC report (--stats, --stats-format,
# --summary) and --side-by-side on material that ffmpeg makes, with ffmpeg
# and python3 reading the results back.
#   tests/render/qc_end_to_end.sh RENDERER WORK_DIR
# Exits 77 (skipped) when ffmpeg or python3 is not installed.
set -uo pipefail
render=$(realpath "$1")
work=$2
source "$(dirname "$0")/end_to_end_common.sh"
require_tools ffmpeg ffprobe python3
start_work_dir "$work"
size() { ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$1"; }
# One line per frame: the md5 of the frame's samples as the file holds them.
frame_sums() { ffmpeg -nostdin -loglevel error -i "$1" ${2:+-vf "$2"} -f framemd5 - | grep -v '^#' | cut -d, -f6; }
# Whether two (filtered) files hold the same frames, and at least one.
same_frames() {
  local a b
  a=$(frame_sums "$1" "$2") && b=$(frame_sums "$3" "$4") && [ -n "$a" ] && [ "$a" = "$b" ]
}

ff -f lavfi -i "pal75bars=size=720x576:rate=25" -frames:v 5 -pix_fmt yuv422p -f yuv4mpegpipe bars75.y4m
ff -f lavfi -i "pal100bars=size=720x576:rate=25" -frames:v 5 -pix_fmt yuv422p -f yuv4mpegpipe bars100.y4m
# The same 100% bars with full-range codes, as a faulty delivery would carry them.
ff -f lavfi -i "pal100bars=size=720x576:rate=25" -frames:v 5 -vf scale=out_range=full -pix_fmt yuv444p \
  -color_range pc -f yuv4mpegpipe bars100-full.y4m
ff -f lavfi -i "testsrc2=size=320x240:rate=25" -frames:v 12 -pix_fmt yuv420p clip.mp4

echo "== --stats: one JSON object per output frame, from a pipe"
# The renderer stops reading after frame 9; ffmpeg's complaint about the closed pipe is expected.
ffmpeg -nostdin -loglevel quiet -i clip.mp4 -f yuv4mpegpipe - |
  "$render" - --y 100 --width 4 --frames 2-9 --stats clip.jsonl -o clip-scope.y4m
python3 - clip.jsonl <<'PY' && pass "JSON Lines of frames 2..9" || fail "JSON Lines: $(head -c 300 clip.jsonl)"
import json, sys
records = [json.loads(line) for line in open(sys.argv[1])]
assert [r["frame"] for r in records] == list(range(2, 10)), [r["frame"] for r in records]
for r in records:
    assert (r["layout"], r["orientation"], r["first_line"], r["line_count"], r["samples"]) == \
        ("yc-waveform", "rows", 100, 4, 4 * 320), r
    assert list(r["components"]) == ["Y", "Cb", "Cr"], r
    for figures in r["components"].values():
        assert figures["min"] <= figures["mean"] <= figures["max"], figures
        assert 0 <= figures["outside_legal_share"] <= 1, figures
PY

echo "== --stats-format csv holds the same figures"
"$render" clip-scope.y4m --quiet --vertical --x 40 --rgb -o rgb.y4m --stats rgb.jsonl
"$render" clip-scope.y4m --quiet --vertical --x 40 --rgb -o rgb.y4m --stats rgb.txt --stats-format csv
"$render" clip-scope.y4m --quiet --vertical --x 40 --rgb -o rgb.y4m --stats rgb.csv
python3 - rgb.jsonl rgb.txt rgb.csv <<'PY' && pass "CSV and JSON agree" || fail "CSV and JSON differ"
import csv, json, sys
records = [json.loads(line) for line in open(sys.argv[1])]
for path in sys.argv[2:]:
    rows = list(csv.DictReader(open(path)))
    assert len(rows) == len(records) == 8, (path, len(rows))
    for record, row in zip(records, rows):
        for key, value in record.items():
            if key == "components":
                for name, figures in value.items():
                    for figure, number in figures.items():
                        assert float(row[name + "_" + figure]) == number, (path, name, figure)
            elif isinstance(value, bool):
                assert row[key] == json.dumps(value), (path, key)
            elif isinstance(value, (int, float)):
                assert float(row[key]) == value, (path, key)
            else:
                assert row[key] == str(value), (path, key)
PY

echo "== --stats - writes to standard output; the summary goes to standard error"
"$render" bars75.y4m --stats - --summary -o bars75.png --frames 0 >stdout.txt 2>stderr.txt
[ "$(wc -l <stdout.txt)" = 1 ] && python3 -c 'import json,sys; json.loads(open(sys.argv[1]).read())' stdout.txt &&
  pass "one record on standard output" || fail "standard output: $(head -c 300 stdout.txt)"
grep -q '^QC summary: 1 frame, yc-waveform over rows 100..100$' stderr.txt && grep -q '^outside legal ' stderr.txt &&
  pass "summary table" || fail "summary: $(cat stderr.txt)"

echo "== the legal levels of real bars"
# name | input | options | expected "outside legal" row of the summary
while IFS='|' read -r name input options expected; do
  # shellcheck disable=SC2086
  "$render" "$input" --quiet --summary --y 300 $options -o e.y4m 2>summary.txt
  got=$(grep '^outside legal ' summary.txt | tr -s ' ' | cut -d' ' -f3-)
  [ "$got" = "$expected" ] && pass "$name: $got" || fail "$name: outside legal $got, expected $expected"
done <<'CASES'
75% bars|bars75.y4m||0.000% 0.000% 0.000%
75% bars as codes|bars75.y4m|--levels codes|0.000% 0.000% 0.000%
100% bars, which touch the limits|bars100.y4m|--levels codes|0.000% 0.000% 0.000%
full-range 100% bars as codes: black and white bars|bars100-full.y4m|--levels codes|25.000% 24.444% 25.278%
built-in 100% bars as codes|--pattern=bars100|--levels codes|14.306% 28.472% 28.611%
CASES

echo "== --side-by-side: the position display and the monitor, placed exactly"
"$render" bars75.y4m --quiet --y 300 --width 6 --position -o marked.y4m
"$render" bars75.y4m --quiet --y 300 --width 6 -o monitor.y4m
"$render" bars75.y4m --quiet --y 300 --width 6 --side-by-side -o pair.y4m
[ "$(size pair.y4m)" = "1440,576" ] && pass "beside: 1440x576" || fail "beside: $(size pair.y4m)"
same_frames pair.y4m crop=720:576:0:0 marked.y4m "" && pass "left half is the position display" ||
  fail "left half differs from the position display render"
same_frames pair.y4m crop=720:576:720:0 monitor.y4m "" && pass "right half is the monitor" ||
  fail "right half differs from the monitor render"
"$render" bars75.y4m --quiet --vertical --x 200 --vectorscope --position --frames 2 -o marked-v.png
"$render" bars75.y4m --quiet --vertical --x 200 --vectorscope --frames 2 -o monitor-v.png
"$render" bars75.y4m --quiet --vertical --x 200 --vectorscope --side-by-side --frames 1-3 -o "pair-v-%d.png"
[ "$(size pair-v-1.png)" = "720,1152" ] && pass "below with --vertical: 720x1152" || fail "below: $(size pair-v-1.png)"
same_frames pair-v-2.png crop=720:576:0:0 marked-v.png "" &&
  same_frames pair-v-2.png crop=720:576:0:576 monitor-v.png "" &&
  pass "PNG: picture above, vectorscope below" || fail "PNG side by side differs from the separate renders"
ffmpeg -nostdin -loglevel error -i clip.mp4 -f yuv4mpegpipe - |
  "$render" - --side-by-side --stats - -o pair.mp4.y4m --quiet >/dev/null
[ "$(size pair.mp4.y4m)" = "640,240" ] && pass "side by side from a pipe" || fail "from a pipe: $(size pair.mp4.y4m)"

echo "== bad arguments: message and exit code before any frame is rendered"
# name | exit code | message part | command...
check_cases out.y4m <<CASES
stats in a missing folder|1|--stats /nonexistent/s.jsonl: cannot create a file in /nonexistent: No such file or directory|"$render" bars75.y4m --stats /nonexistent/s.jsonl -o out.y4m
stats under a file|1|--stats bars75.y4m/s.csv: Not a directory|"$render" bars75.y4m --stats bars75.y4m/s.csv -o out.y4m
stats and output on standard output|2|--stats - and -o - are the same file|"$render" bars75.y4m --stats - -o -
stats and output the same file|2|are the same file|"$render" bars75.y4m --stats out.y4m -o out.y4m
format without a file|2|--stats-format requires --stats|"$render" bars75.y4m --stats-format csv -o out.y4m
unknown format|2|--stats-format: xml not in {jsonl,csv}|"$render" bars75.y4m --stats s.x --stats-format xml -o out.y4m
CASES

finish_checks "QC end-to-end"
