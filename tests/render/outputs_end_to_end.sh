#!/usr/bin/env bash
# End-to-end checks of how vistrace-render makes its outputs and where it
# stops: nothing it did not make is replaced, no partial or temporary file
# is left, aliases are refused before anything is written, stop signals end
# the run cleanly, a failing output commits none; then the input conventions
# (Y4M, PNG) and the checks on numbers and names. ffmpeg makes some of the
# material and reads outputs back.
#   tests/render/outputs_end_to_end.sh RENDERER WORK_DIR
# Exits 77 (skipped) when ffmpeg is not installed. The disk-full cases need
# root and unshare (a small tmpfs in a private mount namespace), the device
# node case root and mknod; each says so when it is skipped.
set -uo pipefail
render=$(realpath "$1")
work=$2
source "$(dirname "$0")/end_to_end_common.sh"
require_tools ffmpeg ffprobe
start_work_dir "$work"
frames_of() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
# Every name in a folder, hidden ones too, on one line.
listing() { (cd "${1:-.}" && ls -A | tr '\n' ' '); }
# Runs a command in the background until the run has made its temporary files.
wait_for_temporary() {
  local folder=$1
  for _ in $(seq 1 100); do
    ls -A "$folder" | grep -q '\.part$' && return 0
    sleep 0.05
  done
  return 1
}

"$render" --length 5 --size 64x48 -q -o in.y4m
cp in.y4m in.orig
ff -f lavfi -i "testsrc2=size=64x48" -frames:v 3 -pix_fmt yuv420p -f yuv4mpegpipe in420.y4m

echo "== outputs: temporaries renamed when complete, links followed, devices and FIFOs written into"
mkdir -p make && cd make || exit 1
echo old >out.y4m
ln out.y4m hard.y4m
"$render" ../in.y4m -q -o out.y4m --stats st.jsonl
[ "$(listing)" = "hard.y4m out.y4m st.jsonl " ] && [ "$(frames_of out.y4m)" = 5 ] && [ "$(cat hard.y4m)" = old ] &&
  pass "a regular file is replaced by a new one; its other name keeps the old" ||
  fail "replaced file: $(listing), hard link holds $(head -c 20 hard.y4m)"
echo target >real.y4m
ln -s real.y4m link.y4m
ln -s made.y4m dangling.y4m
"$render" ../in.y4m -q -o link.y4m && "$render" ../in.y4m -q -o dangling.y4m
[ -L link.y4m ] && [ "$(frames_of real.y4m)" = 5 ] && [ -L dangling.y4m ] && [ "$(frames_of made.y4m)" = 5 ] &&
  pass "a symlink is followed and kept; the file it names is written" || fail "symlinks: $(ls -l)"
# A file made read-only is refused, as a shell's redirection or ffmpeg would refuse it, not
# replaced by the rename. Root may write anything, so as root the run is made as nobody.
as_user=()
[ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 &&
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
mkdir -p readonly && echo kept >readonly/out.y4m && chmod 444 readonly/out.y4m
[ "$(id -u)" = 0 ] && chown -R nobody readonly 2>/dev/null
if { [ "$(id -u)" != 0 ] || [ ${#as_user[@]} -gt 0 ]; } && "${as_user[@]}" "$render" --version >/dev/null 2>&1; then
  "${as_user[@]}" "$render" --size 64x48 --length 2 -q -o readonly/out.y4m 2>err.txt
  status=$?
  [ "$status" = 1 ] && grep -qF "readonly/out.y4m: cannot write: Permission denied" err.txt &&
    [ "$(cat readonly/out.y4m)" = kept ] && [ "$(listing readonly)" = "out.y4m " ] &&
    pass "a read-only file is refused, not replaced: $(cat err.txt)" ||
    fail "read-only file: exit $status, $(cat err.txt), holds $(head -c 20 readonly/out.y4m), $(listing readonly)"
else
  skip "read-only file (as root, needs setpriv, a user nobody and a renderer nobody may run)"
fi
mkfifo pipe.y4m
cat pipe.y4m >from-pipe.y4m &
reader=$!
# Should the run fail to open the FIFO, the reader is let go all the same.
"$render" ../in.y4m -q -o pipe.y4m || : >pipe.y4m
wait "$reader"
[ -p pipe.y4m ] && [ "$(frames_of from-pipe.y4m)" = 5 ] && ! ls -A | grep -q '\.part$' &&
  pass "a FIFO is written straight into and stays a FIFO" || fail "FIFO: $(ls -l)"
"$render" ../in.y4m -q -o out.y4m --stats /dev/null && [ -c /dev/null ] &&
  pass "--stats /dev/null: written into, still a device" || fail "--stats /dev/null"
"$render" ../in.y4m -q -o out.y4m --stats /dev/stdout >stdout.jsonl && [ "$(wc -l <stdout.jsonl)" = 5 ] &&
  pass "--stats /dev/stdout: five records on standard output" || fail "--stats /dev/stdout: $(wc -l <stdout.jsonl)"
rm -f out.y4m
if "$render" ../in.y4m -q -o out.y4m --stats /dev/full 2>err.txt; then
  fail "--stats /dev/full succeeded"
else
  grep -qF -- "--stats /dev/full: cannot write: No space left on device" err.txt && [ ! -e out.y4m ] && [ -c /dev/full ] &&
    pass "--stats /dev/full: the system's reason, and the image output is not committed" ||
    fail "--stats /dev/full: $(cat err.txt); $(listing)"
fi
rm -f out.y4m
"$render" ../in.y4m -q -o out.y4m --stats - 2>err.txt >&-
status=$?
[ "$status" = 1 ] && grep -qF -- "--stats -: cannot write: Bad file descriptor" err.txt && [ ! -e out.y4m ] &&
  pass "--stats - with standard output closed: $(cat err.txt)" || fail "closed standard output: exit $status, $(cat err.txt)"
if [ "$(id -u)" = 0 ] && mkdir devices && mknod devices/null c 1 3 2>/dev/null; then
  "$render" ../in.y4m -q -o out.y4m --stats devices/null && [ -c devices/null ] && [ "$(listing devices)" = "null " ] &&
    pass "a device node made with mknod is written into, not replaced" || fail "device node: $(ls -l devices)"
else
  skip "device node (needs root and mknod)"
fi
mkdir -p runs && rm -f runs/*
for n in 1 2 3; do "$render" --size 320x240 --length 20 -q -o runs/same.y4m & done
wait
[ "$(frames_of runs/same.y4m)" = 20 ] && [ "$(listing runs)" = "same.y4m " ] &&
  pass "three runs writing one output at once: one whole stream, nothing else" || fail "concurrent runs: $(listing runs)"
cd .. || exit 1

echo "== aliases: refused with both names, exit 2, nothing touched"
mkdir -p seq alias pattern
"$render" --length 3 --size 64x48 -q -o 'seq/f%d.png'
ln -s ../in.y4m alias/link.y4m
ln in.y4m alias/hard.y4m
ln -s ../in.y4m alias/o1.png
: >stderr.txt
before=$(listing; listing alias; listing seq; listing pattern)
# name | message part | command...
while IFS='|' read -r name message command; do
  eval "$command" >/dev/null 2>stderr.txt
  status=$?
  after=$(listing; listing alias; listing seq; listing pattern)
  if [ "$status" != 2 ]; then
    fail "$name: exit $status, expected 2 ($(cat stderr.txt))"
  elif ! grep -qF -- "$message" stderr.txt || [ "$(wc -l <stderr.txt)" != 1 ]; then
    fail "$name: message \"$(cat stderr.txt)\" lacks \"$message\""
  elif ! cmp -s in.y4m in.orig || [ "$after" != "$before" ]; then
    fail "$name: something was touched"
  else
    pass "$name: $(cat stderr.txt)"
  fi
done <<CASES
output is the input|-o in.y4m and input in.y4m are the same file|"$render" in.y4m -q -o in.y4m
output is the input by another path|-o ./alias/../in.y4m and input in.y4m are the same file|"$render" in.y4m -q -o ./alias/../in.y4m
output is a symlink to the input|-o alias/link.y4m and input in.y4m are the same file|"$render" in.y4m -q -o alias/link.y4m
output is a hard link of the input|-o alias/hard.y4m and input in.y4m are the same file|"$render" in.y4m -q -o alias/hard.y4m
statistics are the input|--stats alias/link.y4m and input in.y4m|"$render" in.y4m -q --stats alias/link.y4m -o out.y4m
statistics are the output|--stats ./out.y4m and -o out.y4m are the same file|"$render" in.y4m -q --stats ./out.y4m -o out.y4m
both on standard output|--stats - and -o - are the same file|"$render" in.y4m -q --stats - -o -
statistics are a frame of the pattern|-o pattern/o%d.png (pattern/o0.png) and --stats pattern/o0.png|"$render" in.y4m -q --stats pattern/o0.png -o 'pattern/o%d.png'
a frame of the pattern links to the input|-o alias/o%d.png (alias/o1.png) and input in.y4m|"$render" in.y4m -q -o 'alias/o%d.png'
a sequence written over itself|-o seq/f%d.png (seq/f|"$render" 'seq/f%d.png' -q -o 'seq/f%d.png'
output over standard input|-o in.y4m and standard input are the same file|"$render" - -q -o in.y4m <in.y4m
CASES
"$render" in.y4m -q --frames 2-4 -o 'alias/o%d.png' 2>stderr.txt &&
  [ "$(readlink alias/o1.png)" = ../in.y4m ] && cmp -s in.y4m in.orig && [ -s alias/o4.png ] &&
  pass "a frame the pattern does not write is no alias: --frames 2-4 beside o1.png" ||
  fail "pattern with --frames 2-4: $(cat stderr.txt); $(listing alias)"

echo "== stop signals: at a frame boundary, temporaries removed, one line, 128 + signal"
# Job control, so that background runs do not start with SIGINT ignored. Small frames: should a signal
# be missed, the run ends on its own after a few seconds, having written at most about 200 MB.
set -m
mkdir -p stop
for signal in INT TERM HUP; do
  rm -rf stop && mkdir stop
  "$render" --size 64x48 --length 20000 -q -o stop/out.y4m --stats stop/st.jsonl 2>stderr.txt &
  pid=$!
  wait_for_temporary stop && sleep 0.2
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  number=$(kill -l "$signal")
  if [ "$status" = $((128 + number)) ] && [ -z "$(listing stop)" ] && [ "$(wc -l <stderr.txt)" = 1 ] &&
    grep -qF "stopped by SIG$signal" stderr.txt; then
    pass "SIG$signal: exit $status, $(cat stderr.txt)"
  else
    fail "SIG$signal: exit $status, left \"$(listing stop)\", said \"$(cat stderr.txt)\""
  fi
done
# A read that does not return: where the C++ library retries it after the first signal, the run
# cannot reach a frame boundary and the second signal ends it at once; either way it ends clean.
rm -rf stop && mkdir stop && mkfifo stop/feed
"$render" stop/feed -q -o stop/out.y4m --stats stop/st.jsonl 2>stderr.txt &
pid=$!
exec 3>stop/feed
printf 'YUV4MPEG2 W64 H48 C444\nFRAME\n' >&3
wait_for_temporary stop
kill -TERM "$pid"
sleep 0.3
if kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid"
  expected="stopped at once by a second signal (SIGTERM)"
else
  expected="stopped by SIGTERM"
fi
wait "$pid"
status=$?
exec 3>&-
set +m
if [ "$status" = 143 ] && [ "$(listing stop)" = "feed " ] && [ "$(wc -l <stderr.txt)" = 1 ] &&
  grep -qF "$expected" stderr.txt; then
  pass "a stalled read: $(cat stderr.txt)"
else
  fail "stalled read: exit $status, left \"$(listing stop)\", said \"$(cat stderr.txt)\", expected \"$expected\""
fi
# An input FIFO nobody writes to yet: the signal ends the wait in opening it.
rm -rf stop && mkdir stop && mkfifo stop/feed
"$render" stop/feed -q -o stop/out.y4m 2>stderr.txt &
pid=$!
sleep 0.3
kill -TERM "$pid"
# Had the signal come before the run began to wait, a writer that comes and goes lets it on
# (opened for reading and writing, which never waits, should the run have ended meanwhile).
sleep 0.5
kill -0 "$pid" 2>/dev/null && exec 4<>stop/feed && exec 4>&-
wait "$pid"
status=$?
if [ "$status" = 143 ] && [ "$(listing stop)" = "feed " ] && [ "$(cat stderr.txt)" = \
  "vistrace-render: stopped by SIGTERM; no output file was made or replaced" ]; then
  pass "a stop signal while an input FIFO waits for its writer: $(cat stderr.txt)"
else
  fail "signal while opening an input FIFO: exit $status, left \"$(listing stop)\", said \"$(cat stderr.txt)\""
fi

echo "== a full disk: no output committed, the system's reason kept"
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && unshare --mount --propagation private true 2>/dev/null; then
  mkdir -p small
  cat >full.sh <<'SCRIPT'
# Leaves 16 KiB free: enough to create every file, too little for any of the outputs.
render=$1
mount -t tmpfs -o size=512k tmpfs small || exit 99
head -c 496k /dev/zero >small/filler
report() { echo "$1|$2|$(tr '\n' ' ' <err.txt)|$(cd small && ls -A | grep -vx filler | tr '\n' ' ')"; }
"$render" --size 320x240 --length 20 -q -o small/out.y4m 2>err.txt; report y4m $?
"$render" --size 720x576 --length 20 -q -o 'small/f%d.png' --stats small/st.jsonl 2>err.txt; report png-sequence $?
"$render" --size 1920x1080 --pattern ramp -q -o small/one.png 2>err.txt; report png $?
"$render" --size 64x48 --length 2000 -q -o out-big.y4m --stats small/st.jsonl 2>err.txt; report stats $?
[ -e out-big.y4m ] && echo "stats-left-image|committed" || echo "stats-left-image|none"
SCRIPT
  unshare --mount --propagation private bash full.sh "$render" >full.txt 2>&1
  while IFS='|' read -r name status message left; do
    case $name in
      stats-left-image)
        [ "$status" = none ] && pass "statistics that fail leave the image output uncommitted" ||
          fail "the image output was committed although the statistics failed" ;;
      *)
        if [ "$status" = 1 ] && [[ $message == *"No space left on device"* ]] && [ -z "$left" ]; then
          pass "disk full, $name: ${message% }"
        else
          fail "disk full, $name: exit $status, \"$message\", left \"$left\""
        fi ;;
    esac
  done <full.txt
  grep -q . full.txt || fail "disk full: the tmpfs could not be mounted"
else
  skip "disk full (needs root and unshare for a tmpfs in a private mount namespace)"
fi

echo "== Y4M by its conventions"
sed '1s/ C420jpeg//' in420.y4m >noc.y4m
"$render" in420.y4m -q --vectorscope -o with-c.y4m && "$render" noc.y4m -q --vectorscope -o without-c.y4m &&
  cmp -s with-c.y4m without-c.y4m && pass "no C tag reads as 4:2:0 with centred chroma" ||
  fail "a stream without a C tag renders differently from 420jpeg"
sed '1s/ Ip / Im /' in420.y4m >mixed.y4m
"$render" mixed.y4m -q -o mixed-out.y4m && head -n 1 mixed-out.y4m | grep -q " I? " && [ "$(frames_of mixed-out.y4m)" = 3 ] &&
  pass "Im read; the output says I? and ffmpeg reads it" || fail "Im: $(head -n 1 mixed-out.y4m)"
prefix='YUV4MPEG2 W64 H48 F25:1 C444 X'
long=$prefix$(head -c $((4096 - ${#prefix})) /dev/zero | tr '\0' x)
{ echo "$long"; tail -c +$(( $(head -n 1 in.y4m | wc -c) + 1 )) in.y4m; } >long-header.y4m
[ "${#long}" = 4096 ] && "$render" long-header.y4m -q -o long-out.y4m && [ "$(frames_of long-out.y4m)" = 5 ] &&
  pass "a header of 4096 bytes is read" || fail "a 4096-byte header is refused"
{ cat in.y4m; printf '\n'; } >newline.y4m
"$render" newline.y4m -q -o newline-out.y4m 2>stderr.txt && grep -qF "warning: newline.y4m: 1 byte of whitespace" stderr.txt &&
  [ "$(frames_of newline-out.y4m)" = 5 ] && pass "a newline after the last frame: $(cat stderr.txt)" ||
  fail "trailing newline: $(cat stderr.txt)"
sed '1s/ C444/ C444 Iz/' in.y4m >iz.y4m
printf 'YUV4MPEG2 W64 H48 C444 I\x01\nFRAME\n' >ictl.y4m
for file in iz ictl; do
  "$render" $file.y4m -q -o $file-out.y4m 2>stderr.txt
  [ $? = 1 ] && grep -qF "bad interlacing" stderr.txt && [ ! -e $file-out.y4m ] &&
    pass "$file: $(cat stderr.txt)" || fail "$file: $(cat stderr.txt)"
done

echo "== PNG input"
python3 - <<'PY'
import struct, zlib
def chunk(kind, data, bad=False):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', (zlib.crc32(kind + data) ^ bad) & 0xffffffff)
def png(width, height, image, bad_crc=False, extra=b''):
    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + extra + chunk(b'IDAT', zlib.compress(image), bad_crc) +
            chunk(b'IEND', b''))
small = b''.join(b'\0' + bytes(range(12)) for _ in range(4))
open('claims-huge.png', 'wb').write(png(8192, 8192, b'\0' * 100))
open('bad-crc.png', 'wb').write(png(4, 4, small, bad_crc=True))
open('small.png', 'wb').write(png(4, 4, small))
PY
# Against a run on a 4x4 PNG, so the sanitizers' own memory does not count: decoding 8192x8192 would take 400 MB more.
/usr/bin/time -f "%M" -o rss-small.txt "$render" small.png -q -o small-out.png 2>/dev/null
/usr/bin/time -f "%M" -o rss.txt "$render" claims-huge.png -q -o huge-out.png 2>stderr.txt
status=$?
[ "$status" = 1 ] && grep -qF "claims 8192x8192 but the file holds only" stderr.txt &&
  [ "$(tail -n 1 rss.txt)" -lt $(($(tail -n 1 rss-small.txt) + 65536)) ] &&
  pass "a small PNG claiming 8192x8192: $(cat stderr.txt), $(tail -n 1 rss.txt) KB at most ($(tail -n 1 rss-small.txt) KB for 4x4)" ||
  fail "claims-huge: exit $status, $(cat stderr.txt), $(tail -n 1 rss.txt) KB ($(tail -n 1 rss-small.txt) KB for 4x4)"
"$render" bad-crc.png -q -o bad-out.png 2>stderr.txt
[ $? = 1 ] && grep -qF "invalid chunk checksum" stderr.txt && pass "bad image data CRC: $(cat stderr.txt)" ||
  fail "bad CRC: $(cat stderr.txt)"
ff -f lavfi -i "testsrc2=size=64x48:rate=5" -frames:v 3 -plays 0 -f apng anim.png
"$render" anim.png -q -o anim-out.png 2>stderr.txt && grep -qF "anim.png: an animated PNG; only its first image is read" stderr.txt &&
  pass "animated PNG: $(cat stderr.txt)" || fail "animated PNG: $(cat stderr.txt)"

echo "== numbers and names"
mkdir -p folder
# name | exit code | message part | command...
check_cases e.y4m <<CASES
last frame number|1|--frames starts at frame 2147483647 but the material has 5 frames, the last being frame 4|"$render" in.y4m --frames 2147483647 -o e.y4m
range to the last number|0|notice: in.y4m ends before frame 2147483647; rendered frames 0 to 4 (5 in all)|"$render" in.y4m -q --frames 0-2147483647 -o e.y4m
range past the end|0|notice: in.y4m ends before frame 10; rendered frames 3 to 4 (2 in all)|"$render" in.y4m -q --frames 3-10 -o e.y4m
frame number too large|2|--frames 2147483648: expected P, A-B or A-|"$render" in.y4m --frames 2147483648 -o e.y4m
largest start number|2|--start-number 9223372036854775807: expected a number from 0 to 2147483647|"$render" 'seq/f%d.png' --start-number 9223372036854775807 -o e.y4m
start number past 64 bits|2|--start-number 99999999999999999999: expected a number from 0|"$render" 'seq/f%d.png' --start-number 99999999999999999999 -o e.y4m
start number at the top|1|no file of the sequence exists|"$render" 'seq/f%d.png' --start-number 2147483647 -o e.y4m
empty --frames|2|--frames: an empty value names nothing|"$render" in.y4m --frames '' -o e.y4m
empty --stats|2|--stats: an empty value names nothing|"$render" in.y4m --stats '' -o e.y4m
empty input name|2|INPUT: an empty value names nothing|"$render" '' -o e.y4m
empty output name|2|--output: an empty value names nothing|"$render" in.y4m -o ''
directory as input|1|folder: is a directory|"$render" folder -o e.y4m
input with no frame|1|header.y4m: holds no frame|head -n 1 in.y4m >header.y4m; "$render" header.y4m -o e.y4m
directory as statistics|1|--stats folder: is a directory|"$render" in.y4m --stats folder -o e.y4m
CASES
"$render" in.y4m -q -o UPPER.Y4M --stats UPPER.CSV && [ "$(frames_of UPPER.Y4M)" = 5 ] && head -n 1 UPPER.CSV | grep -q '^frame,' &&
  "$render" in.y4m -q --frames 1 -o UPPER.PNG && [ -s UPPER.PNG ] &&
  pass "extensions in capitals: .Y4M, .PNG and .CSV" || fail "capital extensions"

finish_checks "output end-to-end"
