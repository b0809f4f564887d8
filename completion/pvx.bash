# Bash completion for pvxin and pvxout: their options, the values of
# --format, --codepage, --from, --report= and pvxout --sheet, the sheets of
# the workbook being read for pvxin --sheet (with unzip), and file names.
# Installed under both programs' names, where bash-completion loads it from;
# `source` it to try it.

_pvx_pvxin_options="--from-code= --report --check --from= --sheet= -q --quiet --help --version"
_pvx_pvxin_kinds="labels csv vcard xlsx dbf"
_pvx_pvxout_options="-y --yes -f --format= --codepage= --sheet= --sort= -q --quiet --help --version"
# The short options that take their value as the next word (-f for --format).
_pvx_pvxout_short_values="-f"
_pvx_pvxout_formats="dbf csv vcard xlsx pdf labels"
_pvx_pvxout_sheets="5160 5161 5162 5163 8160 L7160 L7161 L7163"
_pvx_pvxout_sorts="none zip name"
_pvx_pvxout_codepages="none 437 737 850 852 857 861 865 866 1250 1251 1252 1253 1254 10000"

# The sheet names of the workbook $1, one a line, as workbook.xml names them.
_pvx_sheet_names() {
  command -v unzip >/dev/null || return 0
  unzip -p -- "$1" xl/workbook.xml 2>/dev/null | grep -o '<sheet [^>]*>' |
    sed -n 's/.* name="\([^"]*\)".*/\1/p' |
    sed 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&apos;/'"'"'/g; s/&amp;/\&/g'
}

# Whether $2 is an option of program $1 that takes a value ("--sheet" of --sheet=NAME).
_pvx_takes_value() {
  local options=_pvx_${1}_options short=_pvx_${1}_short_values
  [[ " ${!options} " == *" $2= "* || " ${!short-} " == *" $2 "* ]]
}

# The first file name on the command line of program $1 before the word being
# completed: the words that are neither options nor their values, up to and past --.
_pvx_first_name() {
  local i word before options_end=
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]} before=${COMP_WORDS[i - 1]}
    if [[ -z $options_end && $word == -- ]]; then
      options_end=1
    elif [[ -n $options_end ]] || { [[ $word != -* && $word != = && $before != = ]] &&
      ! _pvx_takes_value "$1" "$before"; }; then
      printf '%s\n' "${word/#\~/$HOME}"
      return
    fi
  done
}

# Completes the value of option $1 that stands typed as $2: sets COMPREPLY.
_pvx_complete_value() {
  local option=$1 typed=$2 command=$3 name line
  local -a values=()
  case $command:$option in
    pvxin:--from) read -ra values <<<"$_pvx_pvxin_kinds" ;;
    pvxin:--report) values=(text json) ;;
    pvxout:--format | pvxout:-f) read -ra values <<<"$_pvx_pvxout_formats" ;;
    pvxout:--codepage) read -ra values <<<"$_pvx_pvxout_codepages" ;;
    pvxout:--sheet) read -ra values <<<"$_pvx_pvxout_sheets" ;;
    pvxout:--sort) read -ra values <<<"$_pvx_pvxout_sorts" ;;
    pvxin:--from-code)
      command -v iconv >/dev/null && read -ra values <<<"$(iconv --list | tr -s ', ' '\n' |
        sed 's,//$,,' | tr '\n' ' ')"
      ;;
    pvxin:--sheet)
      name=$(_pvx_first_name "$command")
      [[ -n $name && -f $name ]] || return 0
      # A name with blanks or signs is inserted quoted; a typed one is read back unquoted.
      while IFS= read -r line; do
        [[ $line == "${typed//\\/}"* ]] && COMPREPLY+=("$(printf '%q' "$line")")
      done < <(_pvx_sheet_names "$name")
      return 0
      ;;
    *) return 0 ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "${values[*]}" -- "$typed")
}

# Completes the file name begun as $1 (quoted by bash as file names are).
_pvx_complete_file() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

# The completion function of both programs (the command's name tells which).
_pvx_complete() {
  local command=${1##*/} cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  local word after_dashes=
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    [[ $word == -- ]] && after_dashes=1
  done
  # With = among the word breaks (as by default), --format=cs comes as
  # "--format" "=" "cs"; without, as one word.
  if [[ -n $after_dashes ]]; then
    _pvx_complete_file "$cur"
  elif [[ $cur == = ]]; then
    _pvx_complete_value "$prev" "" "$command"
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    _pvx_complete_value "${COMP_WORDS[COMP_CWORD - 2]}" "$cur" "$command"
  elif [[ $cur == --*=* ]]; then
    _pvx_complete_value "${cur%%=*}" "${cur#*=}" "$command"
    COMPREPLY=("${COMPREPLY[@]/#/${cur%%=*}=}")
  elif _pvx_takes_value "$command" "$prev"; then
    _pvx_complete_value "$prev" "$cur" "$command"
  elif [[ $cur == -* ]]; then
    local options=_pvx_${command}_options
    mapfile -t COMPREPLY < <(compgen -W "${!options}" -- "$cur")
    # An option that takes a value is followed by it, not by a blank.
    [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
  else
    _pvx_complete_file "$cur"
  fi
  return 0
}

complete -F _pvx_complete pvxin pvxout
