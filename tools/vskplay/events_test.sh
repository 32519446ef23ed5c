#!/bin/sh
# Packs a project with vskpack and plays events through the library; renders the
# sample effects ($2) into capture files.
set -eu
bin="$1"
samples="$2"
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

# The capture output saves its rendering: WAV (by the name), raw 16-bit or raw float samples.
"$bin/vskplay" --wait 300 --capture-file "$work/click.wav" "$samples" click > /dev/null
test "$(head -c 4 "$work/click.wav")" = RIFF
test "$(dd if="$work/click.wav" bs=1 skip=8 count=8 2> /dev/null)" = "WAVEfmt "
size=$(wc -c < "$work/click.wav")
test "$size" -gt 44
# Something was heard: a byte other than zero after the header.
tail -c +45 "$work/click.wav" | od -An -v -tx1 | grep -q '[1-9a-f]'
"$bin/vskplay" --wait 300 --capture-file "$work/click.raw" --capture-format s16 "$samples" click > /dev/null
tail -c +45 "$work/click.raw" | od -An -v -tx1 | grep -q '[1-9a-f]'
"$bin/vskplay" --wait 300 --output capture --capture-file "$work/click.f32" "$samples" click > /dev/null
f32=$(wc -c < "$work/click.f32")
test $((f32 % 8)) -eq 0
test "$f32" -gt 0
# Refused: another output, an unknown format, a format without a file, a file that cannot be made.
if "$bin/vskplay" --output null --capture-file "$work/x.wav" "$work" > /dev/null 2>&1; then exit 1; fi
if "$bin/vskplay" --capture-file "$work/x.wav" --capture-format mp3 "$work" > /dev/null 2>&1; then exit 1; fi
if "$bin/vskplay" --capture-format wav "$work" > /dev/null 2>&1; then exit 1; fi
if "$bin/vskplay" --capture-file "$work/none/x.wav" "$work" > /dev/null 2>&1; then exit 1; fi

# Offline: events at their frames, rendered as fast as the graph runs; two renders of the same
# events (a random choice among them) are the same bytes, and an event moved by 100 frames is not.
events="click@0 click_ok@30000 coocoo_bird@44100 score_chain_bonus@50000"
"$bin/vskplay" --render "$work/a.wav" "$samples" $events > "$work/render.txt"
grep -q 'event coocoo_bird at 44100' "$work/render.txt"
"$bin/vskplay" --render "$work/b.wav" "$samples" $events > /dev/null
cmp "$work/a.wav" "$work/b.wav"
# The length: the last event and two seconds, with the click heard from the first frame.
test "$(wc -c < "$work/a.wav")" -eq $((44 + (50000 + 88200) * 4))
test "$(dd if="$work/a.wav" bs=1 skip=44 count=64 2> /dev/null | od -An -v -tx1 | grep -c '[1-9a-f]')" -gt 0
"$bin/vskplay" --render "$work/c.wav" "$samples" click@100 click_ok@30000 coocoo_bird@44100 \
  score_chain_bonus@50000 > /dev/null
if cmp -s "$work/a.wav" "$work/c.wav"; then exit 1; fi
"$bin/vskplay" --render "$work/d.f32" --frames 4410 "$samples" click@0 > /dev/null
test "$(wc -c < "$work/d.f32")" -eq $((4410 * 8))
# Refused: a timed event without --render, --render with another output.
if "$bin/vskplay" --output null "$work" Click@10 > /dev/null 2>&1; then exit 1; fi
if "$bin/vskplay" --render "$work/e.wav" --output null "$samples" click@0 > /dev/null 2>&1; then exit 1; fi
