#!/usr/bin/env bash
# Runs the plug-in DLL under Wine through the Windows test host and compares
# every output frame with the native build's, byte for byte. Also checks that
# the DLL exports exactly GetFilterTable at ordinal 1 and needs no DLL beyond
# Windows' own.
set -euo pipefail
dll_dir=$1 native=$2 work=$3
mkdir -p "$work"
dll="$dll_dir/vistrace.auf"
[ -f "$dll" ] || { echo "no plug-in at $dll" >&2; exit 1; }

dump=$(i686-w64-mingw32-objdump -p "$dll")
names=$(awk '/\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&NF==0{exit} f{print}' <<<"$dump")
echo "exports: $names"
[ "$(wc -l <<<"$names")" -eq 1 ] && grep -Eq '^\s*\[\s*0\]\s+GetFilterTable$' <<<"$names" \
  || { echo "the DLL must export exactly one name, GetFilterTable" >&2; exit 1; }
grep -Eq 'Ordinal Base\s+1$' <<<"$dump" && grep -Eq '^\s*\[\s*0\] \+base\[\s*1\]' <<<"$dump" \
  || { echo "GetFilterTable must sit at ordinal 1" >&2; exit 1; }
imports=$(grep -E '^\s*DLL Name:' <<<"$dump" | awk '{print tolower($3)}' | sort -u)
echo "imports:" $imports
for name in $imports; do
  case "$name" in
    kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|ntdll.dll) ;;
    *) echo "the DLL imports $name, which is not a Windows system DLL" >&2; exit 1 ;;
  esac
done

export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine "$dll_dir/vistrace-dll-check.exe" "$dll" "$work/dll.bin"
"$native" "$work/native.bin"
if ! cmp "$work/dll.bin" "$work/native.bin"; then
  echo "the DLL under Wine and the native build drew different pixels" >&2
  exit 1
fi
echo "DLL and native output agree ($(stat -c %s "$work/native.bin") bytes)"
