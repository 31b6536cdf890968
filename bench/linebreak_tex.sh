#!/bin/sh
# Writes the plain TeX peer of bench/linebreak.cpp to $3: the first $2 paragraphs of the corpus $1
# set at \hsize 27pc with TeX's US English patterns, pages dropped in \output, the total line
# count written to the log as "lines N"; underfull lines are logged at \hbadness 100 (ratio 1).
# With $2 = 0 only the set-up, so that TeX's start can be taken off.
set -eu
corpus=$1
count=$2
out=$3
{
  printf '%s\n' '\hsize=27pc \parindent=0pt \hbadness=100 \hfuzz=\maxdimen'
  printf '%s\n' '\output={\setbox0=\box255 \deadcycles=0}'
  printf '%s\n' '\newcount\lines \def\endpar{\par\global\advance\lines by\prevgraf}'
  head -n "$count" "$corpus" | sed -e 's/[\\{}$&#^_%~]//g' -e 's/$/\\endpar/'
  printf '%s\n' '\immediate\write16{lines \the\lines}' '\end'
} > "$out"
