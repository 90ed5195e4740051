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
assert (r["stream"]["transfer"], r["stream"]["primaries"]) == ("bt709", "bt709")
assert r["stream"]["sources"] == {"matrix": "stream", "range": "stream", "transfer": "stream", "primaries": "stream"}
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

echo "== the HTML report: one page, nothing fetched, the verdict of the JSON report"
# A page's data block, the figures of the band beside it as --stats writes them in the same run.
"$render" patch.mkv -q --report patch.html --stats patch.jsonl --y 150 --width 20 2>err.txt
status=$?
python3 - patch.html patch.json patch.jsonl <<'PY' && [ $status = 4 ] && pass "patch.html holds the verdict, the stream and every frame's band figures" || fail "patch.html: exit $status; $(cat err.txt)"
import json, re, sys
html = open(sys.argv[1], encoding="utf-8").read()
assert not re.search(r"[a-z]+://|src=|<link|@import|url\(", html, re.I), re.search(r"[a-z]+://|src=|<link|@import|url\(", html, re.I)
blocks = re.findall(r'<script type="application/json" id="report-data">(.*?)</script>', html, re.S)
assert len(blocks) == 1, len(blocks)
data = json.loads(blocks[0])
report, full = data["report"], json.load(open(sys.argv[2]))
assert report["verdict"] == full["verdict"] == "failed"
assert report["failing"] == full["failing"] and report["checks"] == full["checks"] and report["stream"] == full["stream"]
assert report["frames"] == [] and report["frames_listed"] == "none"
assert 'id="verdict">failed<' in html and "10-19 (00:00:00:10-00:00:00:19)" in html
verdict = data["verdict"]
assert verdict["frame"] == list(range(50)) and verdict["area"] == "picture" and verdict["limit"] == 0.01
for c, check in enumerate(("luma", "red", "green", "blue")):
    assert all(abs(v - f[check]["outside"]) <= 1e-5 * f[check]["outside"] for v, f in zip(verdict["outside"][c], full["frames"])), check
series = data["series"]
stats = [json.loads(line) for line in open(sys.argv[3])]
assert series["frame"] == [s["frame"] for s in stats] == list(range(50))
assert series["timecode"] == [s["timecode"] for s in stats]
assert (series["first_line"], series["line_count"], series["components"]) == (150, 20, ["Y", "Cb", "Cr"])
for c, name in enumerate(series["components"]):
    assert series["min"][c] == [s["components"][name]["min"] for s in stats]
    assert series["max"][c] == [s["components"][name]["max"] for s in stats]
    assert all(abs(m - s["components"][name]["mean"]) <= 0.00501 for m, s in zip(series["mean"][c], stats)), name
    assert all(abs(o - s["components"][name]["outside_legal_share"]) <= 1e-6 for o, s in zip(series["outside_legal"][c], stats))
assert series["light"] is None and data["job"]["settings"]["y"] == 150
PY
# Names are checked on a few frames: the sanitizer build takes seconds a frame.
"$render" good.mp4 -q --frames 0-4 --report good.HTM 2>err.txt && grep -q 'id="verdict">passed<' good.HTM &&
  pass "a .HTM name writes the page too" || fail "good.HTM: $(cat err.txt)"
# A name that would close the data block, start an element or end an attribute (in a folder "clip<").
name='clip</script><b title="x">&amp;.mp4'
mkdir -p 'clip<' && cp good.mp4 "$name"
"$render" "$name" -q --frames 0-4 --report named.html 2>err.txt
python3 - named.html "$name" <<'PY' && pass "a file name with </script> and & < > \" stays text" || fail "named.html: $(cat err.txt)"
import html as markup, json, re, sys
page, name = open(sys.argv[1], encoding="utf-8").read(), sys.argv[2]
assert name not in page and "<b title" not in page
data = json.loads(re.search(r'<script type="application/json" id="report-data">(.*?)</script>', page, re.S).group(1))
assert data["report"]["stream"]["input"] == name and data["job"]["input"] == name
title = re.search(r"<title>(.*?)</title>", page, re.S).group(1)
assert markup.unescape(title) == "QC passed: " + name, title
PY
rm -rf 'clip<'
cp good.mp4 $'latin1-\xe9.mp4'
for report in latin1.json latin1.html; do
  "$render" $'latin1-\xe9.mp4' -q --frames 0-4 --report "$report" 2>err.txt && grep -q $'latin1-\xef\xbf\xbd.mp4' "$report" &&
    pass "$report: a file name that is not UTF-8 is written with U+FFFD" || fail "$report: exit $?; $(cat err.txt)"
done
check_cases report.xml <<'CASES'
report neither json nor html|2|--report report.xml: name a file ending in .json (the report as data), .html or .htm|"$render" good.mp4 --report report.xml
report of a job file|2|--report report.xml: name a file ending in .json|"$render" good.mp4 --report report.json --print-job | sed 's/report\.json/report.xml/' >job.json; "$render" --job job.json
CASES

echo "== refused"
check_cases report.json <<'CASES'
unknown preset|2|--limits r104: neither r103, nominal nor a readable JSON file|"$render" good.mp4 --limits r104 --report report.json
bad house file|2|house.json: levels.luma: expected [low, high]|echo '{"levels":{"luma":[9]}}' >house.json; "$render" good.mp4 --limits house.json --report report.json
report not json|2|--report report.txt: name a file ending in .json|"$render" good.mp4 --report report.txt
CASES

finish_checks "verdict end-to-end"
