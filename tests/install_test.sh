#!/usr/bin/env bash
# Installs the build into a temporary prefix and as a Debian package into a
# temporary root, and runs the installed programs from another folder.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
completions=$(sed -n 's/^PVX_BASH_COMPLETION_DIR:STRING=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs pvxin from the folder $1 and pvxout from $2 in an empty folder on the sample labels.
check_programs() {
  local pvxin=$1/pvxin pvxout=$2/pvxout run=$work/run-$3
  mkdir "$run"
  (cd "$run" && "$pvxin" "$source/examples/labels.txt" contacts.pvx >transcript.txt) ||
    fail "$3: pvxin without a state table in the current folder"
  local size records
  size=$(stat -c %s "$run/contacts.pvx")
  ((size > 0 && size % 218 == 0)) || fail "$3: contact record file of $size bytes"
  records=$((size / 218))
  (cd "$run" && "$pvxout" contacts.pvx contacts.dbf >/dev/null) || fail "$3: pvxout"
  size=$(stat -c %s "$run/contacts.dbf")
  ((size == 385 + 219 * records)) || fail "$3: table of $size bytes for $records records"
  [ "$("$pvxin" --version | head -n 1)" = "pvxin $version" ] || fail "$3: pvxin --version"
  [ "$("$pvxout" --version)" = "pvxout $version" ] || fail "$3: pvxout --version"
  "$pvxin" --help | grep -q "^Usage: pvxin" || fail "$3: pvxin --help"
  "$pvxout" --help | grep -q "^Usage: pvxout" || fail "$3: pvxout --help"
  echo "ok: $3 runs from another folder ($records records)"
}

# The build tree works as it stands: the built pvxin finds the table that the
# build put beside it (build/share/pvx), from any folder.
check_programs "$build/importer" "$build/exporter" build

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/pvxin bin/pvxout share/pvx/STATEDAT.AAA share/man/man1/pvxin.1 share/man/man1/pvxout.1; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
check_programs "$prefix/bin" "$prefix/bin" prefix

# The completion script under both programs' names, and the README and the
# changelog, gzip-compressed, its first entry this version's.
check_extras() {
  local root=$1 where=$2 program
  for program in pvxin pvxout; do
    cmp -s "$source/completion/pvx.bash" "$root/$completions/$program" ||
      fail "$where: no completion script $completions/$program"
  done
  gzip -dc "$root/share/doc/pvx/README.md.gz" | cmp -s "$source/README.md" - ||
    fail "$where: no share/doc/pvx/README.md.gz of the README"
  [ "$(gzip -dc "$root/share/doc/pvx/changelog.gz" | head -n 1)" = "pvx $version" ] ||
    fail "$where: share/doc/pvx/changelog.gz does not begin with pvx $version"
  echo "ok: $where holds the completion scripts, the README and the changelog of $version"
}
check_extras "$prefix" prefix

if command -v man >/dev/null; then
  for page in pvxin pvxout; do
    warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $page: $warnings"
    rendered=$(MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>/dev/null)
    grep -q "EXIT STATUS" <<<"$rendered" || fail "man $page renders no EXIT STATUS"
    # The footer carries the version that --version prints.
    grep -q "pvx $version" <<<"$rendered" || fail "man $page does not show the version $version"
  done
  echo "ok: both manual pages render without warnings and show the version $version"
else
  echo "SKIP: man is not installed" >&2
  exit 77
fi

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null) || fail "cpack -G DEB"
deb=$(ls "$work"/package/*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in ./usr/bin/pvxin ./usr/bin/pvxout ./usr/share/pvx/STATEDAT.AAA \
  ./usr/share/man/man1/pvxin.1 ./usr/share/man/man1/pvxout.1 ./usr/"$completions"/pvxin \
  ./usr/"$completions"/pvxout ./usr/share/doc/pvx/README.md.gz ./usr/share/doc/pvx/changelog.gz; do
  grep -qx "$file" <<<"$contents" || fail "not in the package: $file"
done
dpkg-deb -x "$deb" "$work/root"
check_programs "$work/root/usr/bin" "$work/root/usr/bin" package
check_extras "$work/root/usr" package
