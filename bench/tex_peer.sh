#!/bin/sh
# Writes the plain TeX peer of the composition and PDF benchmarks (bench/tex_peer.h) to $3: the
# first $2 paragraphs of the corpus $1 (all when $2 is 0), set 4.5 × 7.5 in with a 1 em indent,
# tolerance 1000 and hyphen penalty 50, one paragraph per corpus line, ending with \bye so that
# pdfTeX writes every page.
set -eu
corpus=$1
count=$2
out=$3
{
  printf '%s\n' '\hsize=4.5in \vsize=7.5in \parindent=1em \tolerance=1000 \hyphenpenalty=50'
  if [ "$count" -gt 0 ]; then head -n "$count" "$corpus"; else cat "$corpus"; fi |
    sed -e 's/[\\{}$&#^_%~]//g' -e 's/$/\n/'
  printf '%s\n' '\bye'
} > "$out"
