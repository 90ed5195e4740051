#!/usr/bin/env bash
# End-to-end checks of PQ, HLG and wide-gamut material: an HEVC 10-bit
# BT.2020 PQ file with its light metadata, BT.709 bars in a BT.2020
# container and the built-in BT.2111 bars, made with ffmpeg (libx265,
# zscale) and read back with ffprobe and python3.
#   tests/render/hdr_end_to_end.sh RENDERER WORK_DIR
# Exits 77 (skipped) when ffmpeg, ffprobe or python3 is not installed.
set -uo pipefail
render=$(realpath "$1")
work=$2
source "$(dirname "$0")/end_to_end_common.sh"
require_tools ffmpeg ffprobe python3
start_work_dir "$work"
png_size() { python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); print('%dx%d' % struct.unpack('>II', d[16:24]))" "$1"; }
probe() { ffprobe -v error -select_streams v:0 -show_entries "stream=$2" -of csv=p=0 "$1"; }

echo "== an HEVC 10-bit BT.2020 PQ file, tried as a new user would"
ffmpeg -hide_banner -encoders >encoders.txt 2>/dev/null
if grep -q libx265 encoders.txt; then
  ff -f lavfi -i "testsrc2=size=640x360:rate=25" -frames:v 3 -pix_fmt yuv420p10le -c:v libx265 -preset ultrafast \
    -x265-params "log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50):max-cll=1000,400" \
    -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc pq.mkv
  "$render" pq.mkv -o pq-wave.png --frames 1 --stats pq.jsonl --summary 2>start.txt
  grep -q "pq.mkv: bt2020 (from the stream), limited range (from the stream), chroma left, nominal levels, transfer pq (from the stream), primaries bt2020 (from the stream); the plug-in sees the coded values (PQ code values" start.txt &&
    grep -q "mastering display p3, 0.005 to 1000 nits; MaxCLL 1000 nits, MaxFALL 400 nits" start.txt &&
    pass "the start line names PQ, BT.2020 and the light metadata" || fail "start line: $(cat start.txt)"
  [ "$(png_size pq-wave.png)" != 640x360 ] && [ "$(png_size pq-wave.png | cut -dx -f2)" = 360 ] &&
    pass "the waveform has its light scale beside it ($(png_size pq-wave.png))" || fail "waveform size $(png_size pq-wave.png)"
  grep -q "warning: the band reaches .* above the stream's MaxCLL of 1000 nits" start.txt &&
    pass "the summary warns where the band exceeds MaxCLL" || fail "no MaxCLL warning: $(cat start.txt)"
  python3 - pq.jsonl <<'PY' && pass "--stats gives transfer, primaries and the band's light" || fail "stats: $(head -c 600 pq.jsonl)"
import json, sys
record = json.loads(open(sys.argv[1]).readline())
assert (record["transfer"], record["primaries"], record["host_colour"]) == ("pq", "bt2020", "coded"), record
light = record["light"]
assert 0 < light["mean_nits"] <= light["max_nits"] <= 10000, light
assert light["above_nits"] == 1000 and 0 <= light["above_share"] <= 1, light
assert 0 <= light["outside_p3_share"] <= light["outside_bt709_share"] <= 1, light
PY
  "$render" pq.mkv -o pq-plain.png --frames 1 --light-scale off -q
  [ "$(png_size pq-plain.png)" = 640x360 ] && pass "--light-scale off leaves the monitor alone" || fail "off: $(png_size pq-plain.png)"
  "$render" pq.mkv -o pq-vertical.png --frames 1 --vertical -q
  [ "$(png_size pq-vertical.png | cut -dx -f1)" = 640 ] && [ "$(png_size pq-vertical.png)" != 640x360 ] &&
    pass "with --vertical the scale goes below ($(png_size pq-vertical.png))" || fail "vertical: $(png_size pq-vertical.png)"
  "$render" pq.mkv --position --y 100 -o pq-position.mkv --codec ffv1 -q
  [ "$(probe pq-position.mkv color_transfer,color_primaries,color_space)" = "bt2020nc,smpte2084,bt2020" ] &&
    pass "the position display keeps the source's tags" || fail "position tags: $(probe pq-position.mkv color_transfer,color_primaries,color_space)"
  "$render" pq.mkv --vectorscope -o pq-scope.mkv --codec ffv1 -q
  [ "$(probe pq-scope.mkv color_transfer,color_space)" = "smpte170m,bt709" ] &&
    pass "the monitor stays tagged BT.601 graphics" || fail "monitor tags: $(probe pq-scope.mkv color_transfer,color_space)"
  "$render" pq.mkv --vectorscope --stats - --frames 0 -q 2>/dev/null | grep -q '"host_colour":"bt601"' &&
    pass "the vectorscope is handed the picture converted to BT.601" || fail "vectorscope host colour"
else
  skip "ffmpeg has no libx265"
fi

echo "== overrides"
ff -f lavfi -i "testsrc2=size=320x180:rate=25" -frames:v 1 -pix_fmt yuv444p10le -c:v ffv1 untagged.mkv
"$render" untagged.mkv --transfer hlg --primaries bt2020 --matrix bt2020 -o untagged.png 2>start.txt
grep -q "transfer hlg (from the command line), primaries bt2020 (from the command line)" start.txt &&
  [ "$(png_size untagged.png)" != 320x180 ] &&
  pass "--transfer and --primaries read untagged material as HLG" || fail "overrides: $(cat start.txt)"
"$render" untagged.mkv -o sdr.png -q --light-scale nits 2>warn.txt
grep -q "warning: --light-scale has no effect here" warn.txt && [ "$(png_size sdr.png)" = 320x180 ] &&
  pass "SDR material has no light scale" || fail "SDR light scale: $(cat warn.txt)"

echo "== BT.709 bars in a BT.2020 container"
python3 - <<'PY'
import struct
width, height = 720, 576
bars = [(1, 1, 1), (1, 1, 0), (0, 1, 1), (0, 1, 0), (1, 0, 1), (1, 0, 0), (0, 0, 1)]
row = b"".join(struct.pack("<3H", *[round(0.75 * 65535 * c) for c in bars[x * 7 // width]]) for x in range(width))
open("bars.rgb48", "wb").write(row * height)
PY
ff -f rawvideo -pix_fmt rgb48le -s 720x576 -i bars.rgb48 -frames:v 1 \
  -vf "zscale=primariesin=709:transferin=709:matrix=2020_ncl:transfer=709:primaries=2020:range=limited,format=yuv444p10le" \
  -c:v ffv1 -color_primaries bt2020 -color_trc bt709 -colorspace bt2020nc bars2020.mkv
# The picture as the vectorscope is handed it, in 16-bit BT.601 codes.
"$render" bars2020.mkv --position --y 575 --host-colour bt601 -o bars2020.y4m --y4m-depth 16 -q
python3 - bars2020.y4m <<'PY' && pass "75% bars land on the vectorscope's marks" || fail "BT.709 bars in BT.2020 miss the marks"
import struct, sys
data = open(sys.argv[1], "rb").read()
start = data.index(b"FRAME\n") + 6
width, height = 720, 576
def host(plane, x):
    code = struct.unpack_from("<H", data, start + 2 * (plane * width * height + 100 * width + x))[0]
    return (code - 4096) * 4096 / (219 * 256) if plane == 0 else (code - 32768) * 4096 / (224 * 256)
bars = [(1, 1, 1), (1, 1, 0), (0, 1, 1), (0, 1, 0), (1, 0, 1), (1, 0, 0), (0, 0, 1)]
for i, (r, g, b) in enumerate(bars):
    y = 0.299 * r + 0.587 * g + 0.114 * b
    want = (0.75 * (b - y) / 1.772 * 4096, 0.75 * (r - y) / 1.402 * 4096)
    got = (host(1, i * width // 7 + 50), host(2, i * width // 7 + 50))
    # A few host units off (10-bit codes through BT.1886's gamma), a few pixels on the vectorscope.
    assert abs(got[0] - want[0]) < 80 and abs(got[1] - want[1]) < 80, (i, got, want)
PY

echo "== BT.2111 bars"
for transfer in pq hlg; do
  "$render" --pattern bt2111-$transfer --size 960x540 --y 20 --stats bt2111-$transfer.jsonl -o bt2111-$transfer.png 2>start.txt
  grep -q "built-in pattern bt2111-$transfer: bt2020 .* transfer $transfer" start.txt || fail "bt2111-$transfer start line: $(cat start.txt)"
done
python3 - bt2111-pq.jsonl bt2111-hlg.jsonl <<'PY' && pass "BT.2111 bars read the standard values" || fail "BT.2111: $(cat bt2111-*.jsonl)"
import json, sys
pq = json.loads(open(sys.argv[1]).readline())
hlg = json.loads(open(sys.argv[2]).readline())
# The 75% white bar is code 721: host Y 3072 under nominal levels; PQ 983.4 nits, HLG reference white
# 203 nits. The colour bars' largest component comes within a code's rounding of 75% too.
for record in (pq, hlg):
    assert record["components"]["Y"]["max"] == 3072, record
assert abs(pq["light"]["max_nits"] - 983.4) < 10, pq["light"]
assert abs(hlg["light"]["max_nits"] - 203) < 2, hlg["light"]
PY
[ "$(png_size bt2111-pq.png)" != 960x540 ] && pass "the BT.2111 waveform has its light scale" || fail "bt2111 scale"

finish_checks "HDR end-to-end"
