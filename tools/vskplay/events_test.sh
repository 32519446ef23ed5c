#!/bin/sh
# Packs a project with vskpack and plays events through the shared library.
set -eu
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/oggfixture" --channels 2 --frames 4410 "$work/tone.ogg"
cat > "$work/p.xml" <<'XML'
<Project><Name>Sfx</Name><Patch>
<PropertySet><Name>Project Settings</Name><LoadPriority>0</LoadPriority></PropertySet>
<PropertySet><Name>Click</Name><PlayerType>EditList</PlayerType></PropertySet>
<PropertySet><Name>Tone</Name><PlayerType>SampleResource</PlayerType></PropertySet>
<PropertySet><Name>Twice</Name></PropertySet><PropertySet><Name>Twice</Name></PropertySet>
</Patch></Project>
XML
"$bin/vskpack" --root "$work" -o "$work/Sfx.VSK" 'Sounds\tone.ogg=tone.ogg' Sfx.xml=p.xml
"$bin/vskplay" --wait 20 --output null "$work" Click Tone:0.5 Pause Unpause Nothing \
  "Sfx Volume:0.25" > "$work/out.txt" 2> "$work/err.txt"
grep -q 'event Sfx Volume' "$work/out.txt"
grep -q "Duplicate Patch" "$work/err.txt"
"$bin/vskplay" --wait 0 --output null "$work/" > /dev/null 2>&1
# Eight values at most, as a patch declares at most eight parameters.
"$bin/vskplay" --wait 0 --output null "$work" "Click:1,2,3,4,5,6,7,8" > /dev/null 2>&1
if "$bin/vskplay" --wait 0 --output null "$work" "Click:1,2,3,4,5,6,7,8,9" > /dev/null 2>&1; then exit 1; fi
if "$bin/vskplay" > /dev/null 2>&1; then exit 1; fi
"$bin/vskplay" --help > /dev/null
