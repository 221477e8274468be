#!/usr/bin/env bash
# The window program's catalogues are complete and its texts go through them:
#   translations_check.sh catalogue LUPDATE SOURCE_DIR  - lupdate, run over the sources into a
#       copy of each catalogue, leaves no entry unfinished and none vanished or obsolete;
#   translations_check.sh marks SOURCE_DIR - no text a person reads is handed to a widget unmarked.
set -euo pipefail
mode=$1
case "$mode" in
  catalogue)
    lupdate=$2 src=$3
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    status=0
    for ts in "$src"/src/ui/translations/*.ts; do
      copy="$work/$(basename "$ts")"
      cp "$ts" "$copy"
      # lupdate warns of every namespaced class it cannot see declared; the counts below are what counts.
      # The Russian catalogue is the picture editor's alone (its texts are written in English).
      dirs=("$src/src/ui" "$src/src/editor")
      [ "$(basename "$ts")" = zorvan_ru.ts ] && dirs=("$src/src/editor")
      "$lupdate" -silent -locations none "${dirs[@]}" -ts "$copy" >/dev/null 2>&1
      unfinished=$(grep -c 'type="unfinished"' "$copy" || true)
      stale=$(grep -c -E 'type="(vanished|obsolete)"' "$copy" || true)
      if ((unfinished || stale)); then
        echo "$(basename "$ts"): $unfinished entries without a translation, $stale no longer in the code" >&2
        grep -B3 -E 'type="(unfinished|vanished|obsolete)"' "$copy" | grep '<source>' | head -20 >&2
        echo "update it with: $lupdate -locations none -no-obsolete ${dirs[*]#$src/} -ts ${ts#$src/}" >&2
        status=1
      fi
    done
    exit $status
    ;;
  marks)
    src=$2
    # Each string literal (adjacent pieces joined) with what stands before it. A literal with a
    # Cyrillic letter must be the text of tr(), translate() or QT_TR_NOOP(); a Latin text given
    # straight to a widget's text, hint, caption or list must be too.
    perl -CSD -Mutf8 -e '
      my $bad = 0;
      for my $file (@ARGV) {
        open my $fh, "<:encoding(UTF-8)", $file or die "$file: $!";
        local $/; my $code = <$fh>;
        # Comments are nobody'"'"'s text.
        $code =~ s{//[^\n]*}{ " " x length($&) }ge;
        while ($code =~ /((?:"(?:[^"\\\n]|\\.)*"\s*)+)/g) {
          my ($literal, $at) = ($1, $-[1]);
          my $before = substr($code, $at > 80 ? $at - 80 : 0, $at > 80 ? 80 : $at);
          my $marked = $before =~ /(?:\btr|\btranslate\(\s*"[^"]*"\s*,|QT_TR_NOOP|QT_TRANSLATE_NOOP\(\s*"[^"]*"\s*,)\(?\s*$/;
          next if $marked;
          my $cyrillic = $literal =~ /\p{Cyrillic}/;
          my $handed = $before =~ /(?:setText|setWindowTitle|setToolTip|setStatusTip|setPlaceholderText|setSpecialValueText|setSuffix|addItems?|addTab|setTabText|HeaderLabels|addAction|addMenu|SetHint|SetWholeText|new\s+Q(?:Label|PushButton|CheckBox|GroupBox|RadioButton|Action|Menu))\(\s*(?:\{\s*)?(?:QStringLiteral\(|QString::from(?:Latin1|Utf8)\(|QLatin1String\()?\s*$/;
          my $latin_text = $literal =~ /[A-Za-z]{2}/;
          if ($cyrillic || ($handed && $latin_text)) {
            my $line = 1 + (substr($code, 0, $at) =~ tr/\n//);
            print STDERR "$file:$line: text not marked for translation: $literal\n";
            $bad = 1;
          }
        }
      }
      exit $bad;
    ' $(find "$src/src/ui" "$src/src/editor" -name '*.cpp' -o -name '*.h' | sort)
    ;;
  *)
    echo "usage: $0 catalogue LUPDATE SOURCE_DIR | marks SOURCE_DIR" >&2
    exit 2
    ;;
esac
