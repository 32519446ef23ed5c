#!/bin/sh
# The file tools end to end: a pack written and listed, a ZXML document wrapped, printed and
# unwrapped, and a preference file set, dumped and written in the older XML form.
set -eu
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/src/Images"
printf 'png' > "$work/src/Images/Logo.PNG"
printf '<a b="1">x</a>' > "$work/src/doc.xml"
"$bin/vnpack" "$work/data.vnp" "$work/src" --as extra/n.txt="$work/src/doc.xml" > /dev/null
"$bin/vnpack" --list "$work/data.vnp" > "$work/list.txt"
grep -q ' 3 Images/Logo.PNG$' "$work/list.txt"
grep -q ' extra/n.txt$' "$work/list.txt"
head -c 20 "$work/data.vnp" > "$work/cut.vnp"
if "$bin/vnpack" --list "$work/cut.vnp" 2> "$work/err.txt"; then exit 1; fi
grep -q 'truncated' "$work/err.txt"

"$bin/zxml" wrap "$work/src/doc.xml" "$work/doc.zxml"
test "$(head -c 4 "$work/doc.zxml")" = "ZXML"
"$bin/zxml" print "$work/doc.zxml" > "$work/packed.txt"
"$bin/zxml" print "$work/src/doc.xml" > "$work/plain.txt"
cmp "$work/packed.txt" "$work/plain.txt"
"$bin/zxml" unwrap "$work/doc.zxml" "$work/back.xml"
cmp "$work/back.xml" "$work/src/doc.xml"
if "$bin/zxml" unwrap "$work/src/doc.xml" "$work/no.xml" 2> /dev/null; then exit 1; fi

"$bin/prefsdump" --key testkey --set name=Ann --set 0:level=3 "$work/prefs.dat" > /dev/null
test "$(head -c 4 "$work/prefs.dat")" = "IKEY"
"$bin/prefsdump" --key testkey --write-legacy "$work/legacy.xml" "$work/prefs.dat" > "$work/records.txt"
grep -q 'name = "Ann"' "$work/records.txt"
test "$(head -c 2 "$work/legacy.xml")" = "<>"
"$bin/prefsdump" --key testkey "$work/legacy.xml" | grep -q 'level = "3"'
"$bin/prefsdump" --key testkey --plain --write-legacy "$work/plain.xml" "$work/prefs.dat" > /dev/null
grep -q 'name="Ann"' "$work/plain.xml"

"$bin/vnpack" --help > /dev/null
"$bin/zxml" --help > /dev/null
"$bin/prefsdump" --help > /dev/null
