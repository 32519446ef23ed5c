#!/bin/sh
# Packs two files, lists the archive and extracts a member again.
set -eu
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/oggfixture" --channels 1 --frames 1000 "$work/tone.ogg"
printf '<Project><Name>Sfx</Name></Project>' > "$work/p.xml"
"$bin/vskpack" --root "$work" -o "$work/Sfx.VSK" 'Sounds\tone.ogg=tone.ogg' Sfx.xml=p.xml
printf 'Sounds\\tone.ogg\n' > "$work/names.txt"
"$bin/vskdump" --names "$work/names.txt" "$work/Sfx.VSK" > "$work/list.txt"
grep -q '2 entries' "$work/list.txt"
grep -q 'Sounds\\tone.ogg' "$work/list.txt"
"$bin/vskdump" -x 'Sounds\tone.ogg' -o "$work/back.ogg" "$work/Sfx.VSK"
cmp "$work/tone.ogg" "$work/back.ogg"
head -c 40 "$work/Sfx.VSK" > "$work/Bad.VSK"
if "$bin/vskdump" "$work/Bad.VSK" 2> "$work/err.txt"; then exit 1; fi
grep -q 'corrupt' "$work/err.txt"
"$bin/vskpack" --help > /dev/null
"$bin/vskdump" --help > /dev/null
"$bin/oggfixture" --help > /dev/null
