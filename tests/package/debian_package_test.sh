#!/usr/bin/env bash
# Makes the renderer's Debian package with CPack from a build folder and
# checks its name, control fields and contents; that every library the
# binary needs comes from a package its Depends names; that the binary runs
# from a throw-away root. With VISTRACE_TEST_DEB_INSTALL=1 (CI, as root) it
# also installs the package with apt-get, runs vistrace-render from PATH and
# removes the package again.
set -euo pipefail
build=$1 version=$2 work=$3
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
deb=$work/vistrace_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$work")"

field() { dpkg-deb -f "$deb" "$1"; }
echo "control:"; dpkg-deb -f "$deb" | sed 's/^/  /'
[ "$(field Package)" = vistrace ] || fail "Package is not vistrace"
[ "$(field Version)" = "$version" ] || fail "Version is not $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is not amd64"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "Maintainer or Description missing"
# Debian's tools show the description as it stands: no line wider than 80 columns.
wide=$(field Description | awk 'length > 80')
[ -z "$wide" ] || fail "Description lines wider than 80 columns: $wide"
depends=$(field Depends)
[ -n "$depends" ] || fail "no Depends"

contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$(printf '%s\n' ./usr/bin/vistrace-render ./usr/bin/vistrace-view ./usr/share/doc/vistrace/LICENSE ./usr/share/doc/vistrace/copyright | sort)
[ "$contents" = "$expected" ] || fail "package contents differ:
$contents"

root=$work/root
dpkg-deb -x "$deb" "$root"
for binary in "$root/usr/bin/vistrace-render" "$root/usr/bin/vistrace-view"; do
  objdump -h "$binary" | grep -q '\.debug_' && fail "the packaged $(basename "$binary") is not stripped"

  # Each shared library the binary loads must belong to a package that Depends names.
  names=$(sed -E 's/ *\([^)]*\)//g; s/ *\|/,/g' <<<"$depends" | tr ',' '\n' | sed 's/^ *//; s/:.*//' | sort -u)
  while read -r library; do
    path=$(ldd "$binary" | awk -v lib="$library" '$1 == lib {print $3}')
    [ -n "$path" ] || fail "$library is not found"
    owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null || true)
    owner=${owner%%:*}
    [ -n "$owner" ] || fail "no installed package owns $path"
    grep -qx "$owner" <<<"$names" || fail "$library comes from $owner, which Depends does not name: $depends"
    echo "$(basename "$binary"): $library: $owner"
  done < <(objdump -p "$binary" | awk '$1 == "NEEDED" {print $2}')

  "$binary" --version | grep -qx "$(basename "$binary") $version" ||
    fail "the packaged $(basename "$binary") does not show version $version"
done
binary=$root/usr/bin/vistrace-render
"$binary" --pattern bars75 -o "$work/bars.png" || fail "the packaged binary cannot render"

if [ "${VISTRACE_TEST_DEB_INSTALL:-0}" = 1 ] && [ "$(id -u)" -eq 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; exit 1; }
  status=0
  [ "$(command -v vistrace-render)" = /usr/bin/vistrace-render ] &&
    vistrace-render --version | grep -qx "vistrace-render $version" &&
    [ "$(command -v vistrace-view)" = /usr/bin/vistrace-view ] &&
    vistrace-view --version | grep -qx "vistrace-view $version" || status=1
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -q vistrace >>"$work/apt.log" 2>&1 || status=1
  [ "$status" -eq 0 ] || fail "the installed package does not run as vistrace-render from PATH"
  echo "installed with apt-get, ran from PATH, removed"
fi
echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
