#!/usr/bin/env bash
# The bash completion script, sourced and asked for completions as bash asks
# (COMP_WORDS split at blanks and at =, COMP_CWORD, the function called with
# the command, the word and the one before), and its options, formats, code
# pages and kinds held to the programs' --help.
# Usage: completion_test.sh COMPLETION_SCRIPT PVXIN PVXOUT
set -uo pipefail
script=$(realpath "$1") pvxin=$(realpath "$2") pvxout=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# shellcheck source=/dev/null
source "$script" || {
  echo "FAIL: the script cannot be sourced" >&2
  exit 1
}
[[ $(complete -p pvxin pvxout) == *"-F _pvx_complete pvxin"*"-F _pvx_complete pvxout" ]] ||
  { echo "FAIL: not registered for both programs: $(complete -p pvxin pvxout)" >&2; exit 1; }

# Completes LINE (the cursor at its end) and prints the replies, space-parted.
# With SPLIT_AT_EQUALS unset, = is no word break.
replies_for() {
  local line=$1 word part
  local -a words=()
  for word in $line; do
    if [[ -n ${SPLIT_AT_EQUALS-1} && $word == *=* ]]; then
      part=${word%%=*}
      [[ -n $part ]] && words+=("$part")
      words+=("=")
      part=${word#*=}
      [[ -n $part ]] && words+=("$part")
    else
      words+=("$word")
    fi
  done
  [[ $line == *" " ]] && words+=("")
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _pvx_complete "${words[0]}" "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]-}"
  echo "${COMPREPLY[*]}"
}

# Checks that LINE is completed with the words WANT, in any order (bash sorts them).
check() {
  local line=$1 want got
  want=$(tr ' ' '\n' <<<"$2" | sort | tr '\n' ' ')
  got=$(replies_for "$line" | tr ' ' '\n' | sort | tr '\n' ' ')
  if [ "$got" = "$want" ]; then
    echo "ok: '$line' -> $2"
  else
    echo "FAIL: '$line' gives '$got', not '$want'" >&2
    failures=$((failures + 1))
  fi
}

# The lists as each program's --help gives them.
help_options() {
  "$1" --help | sed -n 's/^ \{1,\}\(-[a-z], \{1,\}\)\{0,1\}\(--[a-z-]*=\{0,1\}\).*/\1\2/p' |
    sed 's/, */ /' | tr '\n' ' ' | sed 's/ $//'
}
help_block() {
  "$2" --help | sed -n "/^$1/,/^\$/p" | sed 1d
}
in_help_options=$(help_options "$pvxin")
out_help_options=$(help_options "$pvxout")
out_help_formats=$(help_block "For --format=F" "$pvxout" | sed -n 's/^  \([a-z0-9]\{1,\}\) .*/\1/p' |
  tr '\n' ' ' | sed 's/ $//')
out_help_sheets=$(help_block "For --sheet=NAME" "$pvxout" | sed -n 's/^  \([A-Z0-9]\{1,\}\) .*/\1/p' |
  tr '\n' ' ' | sed 's/ $//')
out_help_codepages="none $(help_block "For --codepage=N, N is none or one of" "$pvxout" |
  tr -s ', \n' '   ' | sed 's/^ //; s/ $//')"

cd "$work" || exit 1
touch contacts.pvx contacts.csv labels.txt ./-odd.txt

check "pvxin -" "$in_help_options"
check "pvxout -" "$out_help_options"
check "pvxout --format=" "$out_help_formats"
check "pvxout --codepage=" "$out_help_codepages"
check "pvxout --fo" "--format="
check "pvxin --fr" "--from-code= --from="
check "pvxout --format=x" "xlsx"
check "pvxout --format x" "xlsx"
check "pvxout -f x" "xlsx"
check "pvxout --codepage=125" "1250 1251 1252 1253 1254"
check "pvxout --sheet=" "$out_help_sheets"
check "pvxout --sheet=L716" "L7160 L7161 L7163"
check "pvxout --sort=" "none zip name"
check "pvxout --sort=n" "none name"
check "/usr/local/bin/pvxout contacts.pvx --format=c" "csv"
SPLIT_AT_EQUALS='' check "pvxout --format=c" "--format=csv"
check "pvxin --from=" "labels csv vcard xlsx dbf"
check "pvxin --from=x" "xlsx"
check "pvxin --from " "labels csv vcard xlsx dbf"
check "pvxout contacts." "contacts.csv contacts.pvx"
check "pvxin --report labels.txt c" "contacts.csv contacts.pvx"
# --report's form follows "=" only: a word after --report is a file name.
check "pvxin --report=" "text json"
check "pvxin --report=j" "json"
check "pvxin -- -" "-odd.txt"
check "pvxout --yes -- --fo" ""
# The kinds that --from offers are those that pvxin's --help names, in its order.
read -ra kinds <<<"$(replies_for "pvxin --from=")"
kinds_in_words=$(printf '%s, ' "${kinds[@]:0:${#kinds[@]}-1}")
kinds_in_words="${kinds_in_words%, } or ${kinds[-1]}"
if "$pvxin" --help | tr -s ' \n' '  ' | grep -qF "$kinds_in_words"; then
  echo "ok: pvxin --help names the kinds $kinds_in_words"
else
  echo "FAIL: pvxin --help does not name the kinds $kinds_in_words" >&2
  failures=$((failures + 1))
fi
case $(replies_for "pvxin --from-code=UTF-") in
  *UTF-8*) echo "ok: --from-code offers iconv's UTF-8" ;;
  *)
    if command -v iconv >/dev/null; then
      echo "FAIL: --from-code=UTF- offers no UTF-8" >&2
      failures=$((failures + 1))
    fi
    ;;
esac

# A workbook's sheets, by the names its workbook.xml gives them (entities read).
skipped=
if command -v unzip >/dev/null && [ -x /usr/bin/python3 ]; then
  /usr/bin/python3 - book.xlsx <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as book:
    book.writestr("xl/workbook.xml", '<?xml version="1.0"?><workbook><sheets>'
                  '<sheet name="Contacts" sheetId="1" r:id="rId1"/>'
                  '<sheet name="My List" sheetId="2" r:id="rId2"/>'
                  '<sheet name="R&amp;D &quot;old&quot;" sheetId="3" r:id="rId3"/>'
                  '</sheets></workbook>')
EOF
  check "pvxin book.xlsx --sheet=" 'Contacts My\ List R\&D\ \"old\"'
  check "pvxin --sheet=M book." "book.xlsx"
  check "pvxin --from xlsx book.xlsx contacts.pvx --sheet=M" 'My\ List'
  check "pvxin --check book.xlsx --sheet " 'Contacts My\ List R\&D\ \"old\"'
  check "pvxin labels.txt --sheet=" ""
  SPLIT_AT_EQUALS='' check "pvxin book.xlsx --sheet=C" "--sheet=Contacts"
else
  skipped="unzip or /usr/bin/python3 is missing: the sheets' completion was not tried"
fi

((failures == 0)) || exit 1
[ -z "$skipped" ] || {
  echo "SKIP: $skipped"
  exit 77
}
