#!/usr/bin/env bash
# Writes the seeds of the reader fuzz targets into fuzz/corpus/y4m_reader/ and
# fuzz/corpus/png_reader/: small pictures in every format the readers take,
# made by ffmpeg, and a few broken ones. A Y4M seed starts with the byte that
# picks how its codes are read (see fuzz/y4m_reader_fuzz.cpp).
set -euo pipefail
cd "$(dirname "$0")"
y4m=corpus/y4m_reader png=corpus/png_reader
mkdir -p "$y4m" "$png"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make() {  # make OUTPUT PIXEL_FORMAT FRAMES [ffmpeg output options...]
  local output=$1 format=$2 frames=$3
  shift 3
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=8x6:rate=25" -frames:v "$frames" \
    -pix_fmt "$format" -bitexact "$@" "$output"
}

selector=0
for format in yuv420p yuv422p yuv444p yuv411p gray yuvj420p yuva444p yuv420p10le yuv422p12le yuv444p16le gray16le; do
  make "$work/$format.y4m" "$format" 2 -strict -1 -f yuv4mpegpipe
  { printf "\\x$(printf %02x "$selector")"; cat "$work/$format.y4m"; } >"$y4m/seed-$format"
  selector=$(( (selector + 1) % 12 ))
done
make "$work/mpeg2.y4m" yuv420p 1 -chroma_sample_location left -f yuv4mpegpipe
{ printf '\x07'; cat "$work/mpeg2.y4m"; } >"$y4m/seed-420mpeg2"
printf '\x00YUV4MPEG2 W4 H2 F25:1 Ip A1:1 C420paldv XCOLORRANGE=FULL\nFRAME\n0123456789ab' >"$y4m/seed-420paldv-full"
printf '\x00YUV4MPEG2 W8 H6 C420\nFRAME\n0123' >"$y4m/seed-truncated-frame"
printf '\x00YUV4MPEG2 W8192 H8192 C444p16\nFRAME\n' >"$y4m/seed-largest-frame-no-data"
printf '\x00YUV4MPEG2 W0 H99999 Cxyz\n' >"$y4m/seed-bad-header"
printf '\x00YUV4MPEG2 W2 H2 Cmono\nFRAME Ixyz\n0123FRAMX\n' >"$y4m/seed-bad-marker"
printf '\x00YUV4MPEG2 W4 H2 Im\nFRAME\n0123456789ab\n \r\n' >"$y4m/seed-no-colour-space-trailing-blanks"

make "$png/seed-rgb24.png" rgb24 1
make "$png/seed-rgba.png" rgba 1
make "$png/seed-gray.png" gray 1
make "$png/seed-ya8.png" ya8 1
make "$png/seed-gray16be.png" gray16be 1
make "$png/seed-rgb48be.png" rgb48be 1
make "$png/seed-rgba64be.png" rgba64be 1
make "$png/seed-animated.png" rgb24 2 -plays 0 -f apng
make "$png/seed-pal8.png" pal8 1
make "$png/seed-monob.png" monob 1
head -c 60 "$png/seed-rgb24.png" >"$png/seed-truncated.png"
