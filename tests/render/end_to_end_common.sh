# Shared by the renderer's end-to-end scripts, which source it after
# `set -uo pipefail`:
#   require_tools TOOL...   exits 77 (skipped) unless every tool is installed
#   start_work_dir DIR      makes DIR anew and enters it
#   pass, fail, skip        one line per check; fail counts
#   ff ARGS...              ffmpeg, quiet, overwriting
#   finish_checks WHAT      the summary line; exits 1 when a check failed

require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is not installed (scripts/install-deps installs it): skipped"
      exit 77
    fi
  done
}

start_work_dir() {
  rm -rf "$1" && mkdir -p "$1" && cd "$1" || exit 1
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
skip() { echo "SKIPPED: $*"; }
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

finish_checks() {
  echo
  if [ "$failures" -ne 0 ]; then
    echo "$failures $1 check(s) failed"
    exit 1
  fi
  echo "all $1 checks passed"
}
