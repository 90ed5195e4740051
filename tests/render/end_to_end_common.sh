# Shared by the renderer's end-to-end scripts, which source it after
# `set -uo pipefail`:
#   require_tools TOOL...   exits 77 (skipped) unless every tool is installed
#   start_work_dir DIR      makes DIR anew and enters it
#   pass, fail, skip        one line per check; fail counts
#   ff ARGS...              ffmpeg, quiet, overwriting
#   check_cases OUTPUT      runs the table of cases on standard input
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

# Cases "name|exit code|message part|command", one a line: each must exit
# with its code and say its message; a failing one must leave neither OUTPUT
# nor a temporary of it behind.
check_cases() {
  local output=$1 name code message command status
  while IFS='|' read -r name code message command; do
    rm -f "$output"
    eval "$command" >/dev/null 2>stderr.txt
    status=$?
    if [ "$status" != "$code" ]; then
      fail "$name: exit $status, expected $code ($(cat stderr.txt))"
    elif ! grep -qF -- "$message" stderr.txt; then
      fail "$name: message \"$(cat stderr.txt)\" lacks \"$message\""
    elif [ "$code" != 0 ] && { [ -e "$output" ] || compgen -G ".$output.*.part" >/dev/null; }; then
      fail "$name: left $output behind"
    else
      pass "$name: $(head -n 1 stderr.txt)"
    fi
  done
}

finish_checks() {
  echo
  if [ "$failures" -ne 0 ]; then
    echo "$failures $1 check(s) failed"
    exit 1
  fi
  echo "all $1 checks passed"
}
