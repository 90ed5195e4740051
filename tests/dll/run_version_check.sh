#!/usr/bin/env bash
# Reads the DLL's version resource and information text under Wine through
# the Windows API and checks that they carry the project's version.
set -euo pipefail
dll_dir=$1 version=$2 work=$3
mkdir -p "$work"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
shown=$(wine "$dll_dir/vistrace-version-check.exe" "$dll_dir/vistrace.auf" | tr -d '\r')
echo "$shown"
expected="FixedFileVersion=$version.0
FixedProductVersion=$version.0
FileType=DLL
ProductName=vistrace
ProductVersion=$version
FileVersion=$version
FileDescription=vadi: waveform monitor and vectorscope filter plug-in
LegalCopyright=Copyright (c) 2026 the vistrace developers, MIT License
OriginalFilename=vistrace.auf
Information=vadi: waveform monitor and vectorscope (vistrace) $version"
if [ "$shown" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$shown") >&2 || true
  echo "the DLL's version resource or information text is not what the release says (< expected, > shown)" >&2
  exit 1
fi
