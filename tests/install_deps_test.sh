#!/usr/bin/env bash
# tools/install_deps against stand-ins for dpkg-query, apt-get, sudo and id:
# what it installs for each purpose, through sudo only where the user is not
# root, and nothing (and no word) when all is there. Also holds the README's
# demo and test commands to it and the test command to .ci/run's.
# Usage: install_deps_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash=$(command -v bash)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The stand-ins: dpkg-query reads the states from $work/states ("package
# state" lines), apt-get and sudo log their arguments to $work/log, id -u
# prints $FAKE_UID.
stubs=$work/stubs
mkdir "$stubs"
cat >"$stubs/dpkg-query" <<'EOF'
#!/bin/sh
for last; do :; done
state=$(sed -n "/^$last /{s/^$last //p;q;}" "$STATES")
[ -n "$state" ] || exit 1
printf %s "$state"
EOF
cat >"$stubs/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$LOG"
EOF
cat >"$stubs/sudo" <<'EOF'
#!/bin/sh
echo "sudo" >>"$LOG"
exec "$@"
EOF
cat >"$stubs/id" <<'EOF'
#!/bin/sh
echo "$FAKE_UID"
EOF
chmod +x "$stubs"/*
for tool in env sed sh; do ln -s "$(command -v $tool)" "$stubs/$tool"; done

build_packages="cmake g++ make zlib1g-dev libisal-dev libexpat1-dev pkg-config libcairo2-dev fonts-dejavu-core"
test_packages="libgtest-dev libgmock-dev python3 python3-dbfread python3-vobject python3-openpyxl \
python3-dbf man-db dpkg-dev unzip poppler-utils"

# Runs install_deps with the stand-ins only on PATH, as user $1, with the
# packages $2 installed, for the purpose and packages that follow; leaves
# $out, $status and $log.
run() {
  local uid=$1 installed=$2
  shift 2
  : >"$work/log"
  for package in $installed; do echo "$package installed"; done >"$work/states"
  echo "libisal-dev config-files" >>"$work/states"
  status=0
  out=$(PATH=$stubs STATES=$work/states LOG=$work/log FAKE_UID=$uid \
    "$bash" "$source/tools/install_deps" "$@" 2>&1) || status=$?
  log=$(cat "$work/log")
}

# Each case: uid, installed packages, arguments, the status, the output and the log expected.
check() {
  local name=$1 uid=$2 installed=$3 arguments=$4 want_status=$5 want_out=$6 want_log=$7
  # shellcheck disable=SC2086 # the arguments are words
  run "$uid" "$installed" $arguments
  [ "$status" = "$want_status" ] || fail "$name: status $status, not $want_status ($out)"
  [ "$out" = "$want_out" ] || fail "$name: said \"$out\", not \"$want_out\""
  [ "$log" = "$want_log" ] || fail "$name: ran \"$log\", not \"$want_log\""
  echo "ok: $name"
}

all="$build_packages $test_packages"
without_isal=${all/libisal-dev /}
check "all there: nothing said or run" 1000 "$all" test 0 "" ""
check "build needs no test package" 1000 "$build_packages" build 0 "" ""
check "a package removed with its configuration kept is installed again, as root without sudo" \
  0 "$without_isal" build 0 "tools/install_deps: installing libisal-dev" \
  "apt-get update
apt-get install -y libisal-dev"
check "the test packages missing, through sudo for a user" 1000 "$build_packages" test 0 \
  "tools/install_deps: installing $test_packages" \
  "sudo
apt-get update
sudo
apt-get install -y $test_packages"
check "packages named after the purpose" 0 "$all" "test clang git" 0 \
  "tools/install_deps: installing clang git" \
  "apt-get update
apt-get install -y clang git"
mv "$stubs/sudo" "$work/sudo"
check "a user without sudo is told, and nothing runs" 1000 "$all" "build clang" 1 \
  "tools/install_deps: sudo is needed to install clang (or run this as root)" ""
mv "$work/sudo" "$stubs/sudo"
check "no purpose" 0 "$all" "" 2 "Usage: tools/install_deps build|test [PACKAGE]..." ""

# The README's two commands set up the machine first, and .ci/run runs the test command as it stands.
readme_command() {
  grep -A2 -F "$1" "$source/README.md" | sed -n 's/^    \(tools\/install_deps .*\)/\1/p' | head -n 1
}
demo=$(readme_command "Build both and run them on the sample labels")
[[ $demo == "tools/install_deps build && cmake -B build && "*"--target demo" ]] ||
  fail "the README's demo command: \"$demo\""
test_command=$(readme_command "Build and run every test")
[[ $test_command == "tools/install_deps test && cmake -B build "*"ctest --test-dir build"* ]] ||
  fail "the README's test command: \"$test_command\""
grep -qxF "$test_command" "$source/.ci/run" || fail ".ci/run does not run the README's test command"
echo "ok: the README's demo and test commands set up the machine, and .ci/run runs the test command"
