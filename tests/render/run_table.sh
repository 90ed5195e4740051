#!/usr/bin/env bash
# Runs the table of command-line runs (run_table.txt) and compares the digest
# of each run's outputs with run_table.hashes, so that a change of the
# renderer's structure is seen to leave every output byte for byte as it was.
# Each run is made a second time from the job it prints (--print-job, then
# --job), which must give the same outputs, and again with --threads 1, 2
# and 12 (several plug-in instances), which must too.
#   tests/render/run_table.sh RENDERER WORK_DIR            compare
#   tests/render/run_table.sh RENDERER WORK_DIR --record   write run_table.hashes (from a renderer known good)
# Files are digested by their bytes; video files by the frames ffmpeg decodes
# from them (framemd5), which do not change with the muxer's version string.
set -uo pipefail
render=$(realpath "$1")
work=$2
record=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
table=$here/run_table.txt
hashes=$here/run_table.hashes
source "$here/end_to_end_common.sh"
require_tools ffmpeg sha256sum
start_work_dir "$work"

# The material: lossless or raw, so its pixels are the generator's whatever the encoder's version.
ff -f lavfi -i "testsrc2=size=320x240:rate=25" -frames:v 6 -pix_fmt yuv420p -f yuv4mpegpipe in.y4m
ff -f lavfi -i "testsrc2=size=256x192:rate=25" -frames:v 1 -pix_fmt rgb24 in.png
mkdir seq
ff -f lavfi -i "testsrc2=size=160x120:rate=25" -frames:v 3 -pix_fmt rgb24 -start_number 0 seq/%02d.png
ff -f lavfi -i "testsrc2=size=352x288:rate=25" -frames:v 6 -pix_fmt yuv422p -c:v ffv1 in.mkv
ff -f lavfi -i "smptehdbars=size=640x360:rate=25" -frames:v 3 -pix_fmt yuv422p10le -c:v ffv1 \
  -color_primaries bt709 -color_trc bt709 -colorspace bt709 in10.mov

digest_of() {
  local file
  for file in $(cd out && find . -type f | sort); do
    case "$file" in
      *.mp4 | *.mkv | *.mov) printf '%s %s\n' "$file" "$(ffmpeg -nostdin -loglevel error -i "out/$file" -map 0:v \
        -f framemd5 - | grep -v '^#' | sha256sum | cut -c1-64)" ;;
      *) printf '%s %s\n' "$file" "$(sha256sum <"out/$file" | cut -c1-64)" ;;
    esac
  done | sha256sum | cut -c1-64
}

declare -A expected=()
if [ -z "$record" ]; then
  while read -r name digest; do expected[$name]=$digest; done <"$hashes"
else
  : >"$hashes.new"
fi
while IFS='|' read -r name arguments; do
  case "$name" in '#'* | '') continue ;; esac
  rm -rf out && mkdir out
  # shellcheck disable=SC2086
  if ! eval "\"$render\" $arguments" >out/stdout 2>stderr.txt; then
    fail "$name: $(tail -n 1 stderr.txt)"
    continue
  fi
  [ -s out/stdout ] || rm out/stdout
  digest=$(digest_of)
  if [ -n "$record" ]; then
    echo "$name $digest" >>"$hashes.new"
    continue
  fi
  if [ "${expected[$name]:-}" != "$digest" ]; then
    fail "$name: outputs differ from run_table.hashes (${expected[$name]:-no digest recorded})"
    continue
  fi
  rm -rf out && mkdir out
  # shellcheck disable=SC2086
  if ! eval "\"$render\" $arguments --print-job" >job.json 2>stderr.txt ||
    ! "$render" --job job.json >out/stdout 2>stderr.txt; then
    fail "$name: from its job: $(tail -n 1 stderr.txt)"
    continue
  fi
  [ -s out/stdout ] || rm out/stdout
  if [ "$(digest_of)" != "$digest" ]; then
    fail "$name: the run from its printed job writes other outputs"
    continue
  fi
  case "$arguments" in *--threads*) pass "$name, and again from its job"; continue ;; esac
  for threads in 1 2 12; do
    rm -rf out && mkdir out
    # shellcheck disable=SC2086
    if ! eval "\"$render\" $arguments --threads $threads" >out/stdout 2>stderr.txt; then
      fail "$name --threads $threads: $(tail -n 1 stderr.txt)"
      continue 2
    fi
    [ -s out/stdout ] || rm out/stdout
    if [ "$(digest_of)" != "$digest" ]; then
      fail "$name: --threads $threads writes other outputs"
      continue 2
    fi
  done
  pass "$name, again from its job and with --threads 1, 2 and 12"
done <"$table"
if [ -n "$record" ]; then
  mv "$hashes.new" "$hashes"
  echo "recorded $(wc -l <"$hashes") digests in $hashes"
fi
finish_checks "run table"
