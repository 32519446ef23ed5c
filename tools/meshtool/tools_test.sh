#!/bin/sh
# Checks the content tools: meshtool's exact bytes, anmtool's output and both tools' refusals.
set -eu
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$bin/meshtool" --help > /dev/null
"$bin/anmtool" --help > /dev/null

cat > tri.txt <<'TXT'
# one triangle
v -1.5 32.767 0   0 0 1   0.25 -32.768
v 1 2 3 4 5 6 7 8
v 0 0 0 0 0 0 0 0
f 0 1 2
TXT
"$bin/meshtool" tri.txt tri.mesh > /dev/null
# "TRIS", 3, 1, then the values in thousandths and the indices, little-endian.
printf 'TRIS\003\000\001\000' > want.mesh
printf '\044\372\377\177\000\000\000\000\000\000\350\003\372\000\000\200' >> want.mesh
printf '\350\003\320\007\270\013\240\017\210\023\160\027\130\033\100\037' >> want.mesh
printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000' >> want.mesh
printf '\000\000\001\000\002\000' >> want.mesh
cmp tri.mesh want.mesh

printf 'v 0 0 0 0 0 0 0 0\nf 0 1 2\n' > badindex.txt
if "$bin/meshtool" badindex.txt bad.mesh 2> /dev/null; then echo "bad index accepted"; exit 1; fi
printf 'v 40 0 0 0 0 0 0 0\n' > range.txt
if "$bin/meshtool" range.txt bad.mesh 2> /dev/null; then echo "out of range accepted"; exit 1; fi
test ! -e bad.mesh

cat > walk.xml <<'XML'
<sequence name="walk" source="walk.fla">
  <img name="sheet.png" w="64" h="32"/>
  <framelist>
    <frame x="0" y="0" w="16" h="20" alpha="0.5"/>
    <frame x="16" y="0" w="16" h="20"/>
  </framelist>
</sequence>
XML
"$bin/anmtool" walk.xml walk.anm > /dev/null
"$bin/anmtool" --version 1 walk.xml walk1.anm > /dev/null
test "$(head -c 4 walk.anm)" = "ANIM"
# Version 1: four more floats at the sheet, no alpha in the two frames.
test $(($(wc -c < walk1.anm) - $(wc -c < walk.anm))) -eq 8
printf '<sequence><img name="a.png"/></sequence>' > broken.xml
if "$bin/anmtool" broken.xml broken.anm 2> /dev/null; then echo "broken xml accepted"; exit 1; fi
test ! -e broken.anm
echo "content tools ok"
