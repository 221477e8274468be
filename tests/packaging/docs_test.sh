#!/usr/bin/env bash
# Checks what the build made from zorvan-cli's help against the help of the tool itself:
#   docs_test.sh completion CLI SCRIPT  drives the completion script as bash-completion does
#   docs_test.sh manual CLI PAGE        reads the manual page (roff)
# Each names every option that `zorvan-cli [COMMAND] --help` prints, for every command.
set -o pipefail
export LC_ALL=C
mode=$1 cli=$2 file=$3
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

commands=$("$cli" --help | sed -n '/^commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p' | sort -u)
[ -n "$commands" ] || fail "no commands in zorvan-cli --help"
# Every word of a help text that looks like an option, wherever it stands.
options_in() {
  grep -oE -- '(^|[^A-Za-z0-9-])--?[A-Za-z][A-Za-z0-9-]*' | grep -oE -- '--?[A-Za-z][A-Za-z0-9-]*' |
    sort -u
}

if [ "$mode" = manual ]; then
  text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$file")
  for command in '' $commands; do
    grep -qE "zorvan-cli $command" <<<"$text" || fail "the page has no section for '$command'"
    for option in $("$cli" $command --help | options_in); do
      grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|$)" <<<"$text" ||
        fail "the page does not name $option of '${command:-zorvan-cli}'"
    done
  done
  # The page describes the installed tool, not the build tree it was made in.
  build_dir=$(dirname "$(readlink -f "$cli")")
  grep -qF "$build_dir" <<<"$text" && fail "the page names the build folder $build_dir"
  grep -qE '^\.SH "?EXIT STATUS' "$file" || fail "the page has no EXIT STATUS"
  exit $((failures > 0))
fi

# completion: load it the way an interactive bash with bash-completion does.
source /usr/share/bash-completion/bash_completion || exit 1
source "$file" || exit 1

# Completes the last of the words (an empty one for a fresh word) and prints the candidates.
completions() {
  COMP_WORDS=(zorvan-cli "$@")
  COMP_CWORD=$#
  COMP_LINE="zorvan-cli $*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _zorvan_cli zorvan-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

top=$(completions '')
for word in $commands $("$cli" --help | options_in); do
  [[ " $top " == *" $word "* ]] || fail "'zorvan-cli <TAB>' does not offer $word"
done
for command in $commands; do
  offered=$(completions "$command" -)
  for option in $("$cli" "$command" --help | options_in); do
    [[ " $offered " == *" $option "* ]] || fail "'zorvan-cli $command -<TAB>' does not offer $option"
  done
done

# File names by what each argument takes; option values by their kind.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
mkdir sub
touch walk.flc RUN.FLI wolf.img seq0000.bmp walk0000.png lib.kdx notes.txt anim.gif
while IFS='|' read -r words expected; do
  read -ra args <<<"$words"
  [[ $words == *' ' || -z $words ]] && args+=('')
  got=$(completions "${args[@]}")
  [ "$got" = "$expected" ] || fail "'zorvan-cli $words<TAB>' offers '$got', not '$expected'"
done <<'CASES'
convert |RUN.FLI anim.gif seq0000.bmp sub walk.flc walk0000.png wolf.img
convert --frame-size-mode 3 |RUN.FLI anim.gif seq0000.bmp sub walk.flc walk0000.png wolf.img
convert --frame-size-mode |
convert --settings |RUN.FLI anim.gif lib.kdx notes.txt seq0000.bmp sub walk.flc walk0000.png wolf.img
convert w|walk.flc walk0000.png wolf.img
info |lib.kdx sub
extract |lib.kdx sub
extract lib.kdx |anim.gif sub
extract --fps |
extract --fps 12 lib.kdx |anim.gif sub
CASES
exit $((failures > 0))
