#!/bin/sh
# The figures of make bench: the benchmarks (bench/kep_bench.cc), then the
# peak resident memory of the real game through one whole scripted episode on
# the largest story and on the shipped one, then kep-check's time, memory and
# output on story shapes of growing size (bench/check_bench.cc), then
# kep-build's peak memory against its source (bench/build_bench.cc).
#
#   bench/run.sh BUILD [kep_bench flags...]
set -eu
cd "$(dirname "$0")/.."
build=$1
shift

"$build/bench/kep_bench" "$@"

echo
echo "Peak resident memory through one whole episode (real game, 80x40 pty)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/make_story" "$tmp/largest"
"$build/bench/memory_bench" "$build/kep" 300 1 "$tmp/largest" .

echo
echo "kep-check on the story shapes that once made it slow or large"
echo "(bench/check_shapes.h), each at sizes doubling, against one plain read"
echo "of the same files in the same run"
for shape in "trap 2500 5000 10000 20000" \
             "one-id 125000 250000 500000 1000000" \
             "index 1250000 2500000 5000000" \
             "text 50000 100000 200000" \
             "choice 250000 500000 1000000" \
             "distinct 250000 500000 1000000"; do
  # shellcheck disable=SC2086 # the shape and its sizes are words
  "$build/bench/check_bench" "$build/kep-check" $shape
done

echo
echo "kep-build's peak memory on source shapes that once made it large"
echo "(bench/build_bench.cc): goal at most 8 bytes per source byte"
"$build/bench/build_bench" "$build/kep-build"
