#!/bin/sh
# Writes the text corpus of the shaping and breaking benchmarks to $1: the first 150,000 words of
# the King James Bible (Debian's bible-kjv), verse references stripped, 8 verses a paragraph, one
# paragraph a line.
set -eu
bible -f 'gen1:1-rev22:21' | awk -v limit=150000 '
  /^$/ { next }
  {
    sub(/^[^ ]+ /, "")
    out = ""
    for (i = 1; i <= NF && words < limit; i++) { out = out (out == "" ? "" : " ") $i; words++ }
    if (out == "") exit
    para = para (n ? " " : "") out
    if (++n == 8) { print para; para = ""; n = 0 }
    if (words >= limit) exit
  }
  END { if (n) print para }' > "$1.tmp"
mv "$1.tmp" "$1"
