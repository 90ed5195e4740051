#!/usr/bin/env bash
# Runs scripts/package (which builds the DLL twice in different folders and
# fails unless both builds agree) and checks the zip: its files and their
# sums, the readmes and licence as the sources have them, every entry
# stamped with the commit's time, and a DLL with no link time and no build
# folder in it.
set -euo pipefail
source_dir=$1 version=$2 work=$3
for tool in i686-w64-mingw32-g++-win32 zip unzip python3 git; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
git -C "$source_dir" rev-parse HEAD >/dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }

# A relative OUTPUT_DIR is the caller's, not the checkout's.
(cd "$work" && "$source_dir/scripts/package" out) | tee "$work/package.log"
zip_name=vistrace-$version-win32.zip
zip=$work/out/$zip_name
[ -f "$zip" ] || fail "no $zip_name"
(cd "$work/out" && sha256sum -c --quiet "$zip_name.sha256") || fail "the zip's .sha256 does not match"

epoch=$(git -C "$source_dir" log -1 --format=%ct HEAD)
python3 - "$zip" "$version" "$epoch" <<'EOF' || fail "the zip's entries are not as released"
import sys, time, zipfile
path, version, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
names = [f"vistrace-{version}/{n}" for n in
         ("vistrace.auf", "README-ja.txt", "README-en.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "SHA256SUMS.txt")]
with zipfile.ZipFile(path) as z:
    entries = z.infolist()
    got = [e.filename for e in entries]
    if got != names:
        sys.exit(f"entries {got}, expected {names}")
    # DOS times have two-second steps.
    stamp = time.gmtime(epoch - epoch % 2)[:6]
    for e in entries:
        if e.date_time != stamp:
            sys.exit(f"{e.filename}: time {e.date_time}, expected the commit's {stamp}")
EOF

unzip -q "$zip" -d "$work/unzipped"
folder=$work/unzipped/vistrace-$version
(cd "$folder" && sha256sum -c --quiet SHA256SUMS.txt) || fail "SHA256SUMS.txt does not match the files"

# Text files: the sources with CRLF line ends and the version filled in;
# UTF-8 with a byte order mark where they are more than ASCII.
as_source() { sed -e '1s/^\xef\xbb\xbf//' -e 's/\r$//' "$1"; }
check_text() {  # NAME SOURCE BOM
  local file=$folder/$1
  [ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' ')" = efbbbf ] && bom=yes || bom=no
  [ "$bom" = "$3" ] || fail "$1: byte order mark $bom, expected $3"
  [ "$(grep -c $'\r$' "$file")" -eq "$(wc -l <"$file")" ] || fail "$1: not every line ends in CRLF"
  cmp -s <(as_source "$file") <(sed "s/@VERSION@/$version/g" "$source_dir/$2") || fail "$1 differs from $2"
}
check_text README-ja.txt packaging/README-ja.txt yes
check_text README-en.txt packaging/README-en.txt yes
check_text LICENSE.txt LICENSE no
check_text THIRD-PARTY-NOTICES.txt packaging/plugin-notices.txt no
grep -q "vistrace $version" "$folder/README-en.txt" || fail "README-en.txt does not name version $version"
grep -q "vistrace $version" "$folder/README-ja.txt" || fail "README-ja.txt does not name version $version"

# The PE header's link time (4 bytes at 8 past the PE signature) is zero.
dll=$folder/vistrace.auf
pe=$(od -An -tu4 -j 60 -N 4 "$dll" | tr -d ' ')
[ "$(od -An -tx1 -j "$pe" -N 4 "$dll" | tr -d ' ')" = 50450000 ] || fail "vistrace.auf: no PE signature"
[ "$(od -An -tu4 -j $((pe + 8)) -N 4 "$dll" | tr -d ' ')" = 0 ] || fail "vistrace.auf: the PE header holds a link time"
if strings -a "$dll" | grep -E "vistrace-package\.|$source_dir"; then
  fail "vistrace.auf holds a build folder's name"
fi
grep -q 'two builds in different folders gave the same bytes' "$work/package.log" || fail "the builds were not compared"
echo "$zip_name: $(wc -c <"$zip") bytes, reproducible"
