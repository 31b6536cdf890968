#!/bin/sh
# Writes the plain TeX peer of bench/linebreak.cpp to $3: the first $2 paragraphs of the corpus $1,
# read $4 times over (so that TeX's start weighs little), set at \hsize 27pc with TeX's US English
# patterns, pages dropped in \output; the total line count is written to the log as
# "linecount N", and underfull lines are logged at \hbadness 100 (ratio 1). With $2 = 0 only the
# set-up, so that TeX's start can be taken off.
set -eu
corpus=$1
count=$2
out=$3
times=${4:-1}
body=${out%.tex}-body.tex
head -n "$count" "$corpus" | sed -e 's/[\\{}$&#^_%~]//g' -e 's/$/\\endpar/' > "$body"
{
  printf '%s\n' '\hsize=27pc \parindent=0pt \hbadness=100 \hfuzz=\maxdimen'
  printf '%s\n' '\output={\setbox0=\box255 \deadcycles=0}'
  printf '%s\n' '\newcount\lines \def\endpar{\par\global\advance\lines by\prevgraf}'
  if [ "$count" -gt 0 ]; then
    i=0
    while [ "$i" -lt "$times" ]; do
      printf '\\input %s\n' "$(basename "$body")"
      i=$((i + 1))
    done
  fi
  printf '%s\n' '\immediate\write16{linecount \the\lines}' '\end'
} > "$out"
