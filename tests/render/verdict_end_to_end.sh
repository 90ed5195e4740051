#!/usr/bin/env bash
# End-to-end checks of the QC verdict (--report, --limits, --qc-area) on
# material that ffmpeg makes, with python3 reading the report back.
#   tests/render/verdict_end_to_end.sh RENDERER WORK_DIR
# Exits 77 (skipped) when ffmpeg or python3 is not installed.
set -uo pipefail
render=$(realpath "$1")
work=$2
source "$(dirname "$0")/end_to_end_common.sh"
require_tools ffmpeg python3
start_work_dir "$work"

bt709="scale=out_color_matrix=bt709:out_range=tv"
ff -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=2" -vf "$bt709,format=yuv420p" -c:v libx264 \
  -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv good.mp4
# A white patch as far above white as limited range goes (10-bit code 1019, 109%; 110% lies past the
# codes) over 5% of the picture (256 x 180 of 1280 x 720) in frames 10..19.
ff -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=2" -f lavfi -i "color=c=white:size=256x180:rate=25" \
  -filter_complex "[0]$bt709,format=yuv422p10le[a];[1]format=yuv422p10le,lutyuv=y=1019:u=512:v=512[b];
                   [a][b]overlay=x=100:y=100:format=yuv422p10:shortest=1:enable='between(n,10,19)',format=yuv422p10le" \
  -c:v ffv1 -colorspace bt709 -color_range tv patch.mkv
# 1 s moving, 6 s black, 6 s of one frame held, 1 s moving.
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=1" -f lavfi -i "color=c=black:size=320x240:rate=25:duration=6" \
  -f lavfi -i "testsrc2=size=320x240:rate=25:duration=1" \
  -filter_complex "[2]split[s][m];[s]trim=end_frame=1,loop=loop=149:size=1:start=0,setpts=N/25/TB[held];
                   [0][1][held][m]concat=n=4,format=yuv420p" -c:v libx264 -qp 0 runs.mp4

echo "== a BT.709 testsrc2 clip passes R 103"
"$render" good.mp4 -q --report good.json 2>err.txt
status=$?
python3 - good.json <<'PY' && [ $status = 0 ] && pass "passed, exit 0" || fail "good clip: exit $status; $(cat err.txt)"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["verdict"] == "passed" and r["failing"] == [], r["failing"]
assert r["limits"]["name"] == "r103" and r["stream"]["matrix"] == "bt709" and r["stream"]["frames"] == 50
assert len(r["frames"]) == 50 and all(f["verdict"] == "passed" for f in r["frames"])
PY
"$render" good.mp4 -q --limits nominal 2>err.txt
[ $? = 4 ] && grep -q "QC failed (limits nominal" err.txt && pass "the same clip fails nominal, exit 4" ||
  fail "nominal: $(cat err.txt)"

echo "== a 109% white patch over 5% of the picture fails, with its frames named"
"$render" patch.mkv -q --report patch.json 2>err.txt
status=$?
python3 - patch.json <<'PY' && [ $status = 4 ] && pass "frames 10-19 fail, exit 4" || fail "patch: exit $status; $(cat err.txt)"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["verdict"] == "failed"
assert [(s["first"], s["last"], s["first_timecode"], s["last_timecode"]) for s in r["failing"]] == \
    [(10, 19, "00:00:00:10", "00:00:00:19")], r["failing"]
luma = r["checks"]["luma"]
assert luma["verdict"] == "failed" and 10 <= luma["worst"]["frame"] <= 19 and 0.045 < luma["worst"]["share"] < 0.05
frame = r["frames"][12]
assert frame["fails"][0] == "luma" and abs(frame["luma"]["highest"] - 109.02) < 0.05, frame
PY
grep -q "luma: failed, frames 10-19 (00:00:00:10-00:00:00:19)" err.txt && pass "the verdict line names them" ||
  fail "verdict line: $(cat err.txt)"
"$render" patch.mkv -q --report failing.json --report-frames failing 2>/dev/null
python3 - failing.json patch.json <<'PY' && pass "--report-frames failing lists frames 10-19 only" || fail "--report-frames failing"
import json, sys
short, full = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))
assert short["frames_listed"] == "failing" and [f["frame"] for f in short["frames"]] == list(range(10, 20))
assert short["checks"] == full["checks"] and short["failing"] == full["failing"]
PY
# The band of rows 100..279 lies inside the patch: more than 1% of it is outside; rows 400.. miss it.
"$render" patch.mkv -q --limits r103 --qc-area band --y 100 --width 180 2>/dev/null
[ $? = 4 ] && pass "the band through the patch fails" || fail "band through the patch passed"
"$render" patch.mkv -q --limits r103 --qc-area band --y 400 --width 100 2>/dev/null
[ $? = 0 ] && pass "a band beside it passes" || fail "band beside the patch failed"
echo '{"levels": {"luma": [5, 260], "rgb": [0, 260]}}' >house.json
"$render" patch.mkv -q --limits house.json 2>err.txt
[ $? = 0 ] && grep -q "QC passed (limits house.json" err.txt && pass "a house standard up to 260 (112%) passes it" ||
  fail "house: $(cat err.txt)"

echo "== black and frozen runs, with their lengths"
"$render" runs.mp4 -q --report runs.json 2>err.txt
status=$?
python3 - runs.json <<'PY' && [ $status = 4 ] && pass "6 s black and 6 s frozen fail" || fail "runs: exit $status; $(cat err.txt)"
import json, sys
r = json.load(open(sys.argv[1]))
black = [(s["first"], s["last"], s["fails"]) for s in r["checks"]["black"]["spans"]]
assert black == [(25, 174, True)], black
frozen = [(s["first"], s["last"], s["fails"]) for s in r["checks"]["frozen"]["spans"]]
# The black frames are frozen too; the held frame repeats from 176, and the last second starts with it.
assert frozen == [(26, 174, True), (176, 325, True)], frozen
assert r["checks"]["black"]["worst"]["seconds"] == 6.0
assert r["checks"]["luma"]["verdict"] == "passed"
PY

echo "== refused"
check_cases report.json <<'CASES'
unknown preset|2|--limits r104: neither r103, nominal nor a readable JSON file|"$render" good.mp4 --limits r104 --report report.json
bad house file|2|house.json: levels.luma: expected [low, high]|echo '{"levels":{"luma":[9]}}' >house.json; "$render" good.mp4 --limits house.json --report report.json
report not json|2|--report report.txt: name a file ending in .json|"$render" good.mp4 --report report.txt
CASES

finish_checks "verdict end-to-end"
