#!/usr/bin/env bash
# The file types the package registers: shared-mime-info takes zorvan.xml, every type the .desktop
# file names is one it knows, and each of Zorvan's own types is found by its name and (where it
# has one) by its magic number, as a file manager finds it.
#   mime_test.sh ZORVAN.XML ZORVAN.DESKTOP
set -o pipefail
export LC_ALL=C
xml=$1 desktop=$2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/mime/packages"
cp "$xml" "$work/mime/packages/"
[ -f /usr/share/mime/packages/freedesktop.org.xml ] &&
  cp /usr/share/mime/packages/freedesktop.org.xml "$work/mime/packages/"
update-mime-database "$work/mime" >"$work/log" 2>&1 || fail "update-mime-database: $(cat "$work/log")"
grep -q "zorvan.xml" "$work/log" && fail "update-mime-database finds fault with it: $(cat "$work/log")"

for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
  grep -q "^$type\$" "$work/mime/types" || fail "the desktop file names $type, which no package defines"
done
for pair in video/x-flic:walk.flc video/x-flic:walk.fli application/x-zorvan-img:walk.img \
  application/x-kdx-library:walk.kdx application/x-aseprite:hero.aseprite \
  application/x-aseprite:hero.ase; do
  type=${pair%%:*} name=${pair#*:}
  grep -qF "$type:*.${name##*.}" "$work/mime/globs2" || fail "$name is not known as $type by its name"
done

# By the magic number alone, a file without an extension (where gio is there to ask).
if command -v gio >/dev/null; then
  printf '\x00\x00\x00\x00\xe0\xa5\x00\x00' >"$work/sprite"
  printf '\x00\x00\x00\x00\x12\xaf\x00\x00' >"$work/animation"
  for pair in application/x-aseprite:sprite video/x-flic:animation; do
    type=${pair%%:*} file=$work/${pair#*:}
    got=$(XDG_DATA_DIRS="$work" XDG_DATA_HOME="$work/none" gio info -a standard::content-type \
      "$file" | sed -n 's/.*standard::content-type: //p')
    [ "$got" = "$type" ] || fail "${pair#*:} (magic) is $got, not $type"
  done
fi
exit $((failures > 0))
