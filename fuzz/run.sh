#!/bin/sh
# Runs each fuzz target for a bounded time, two at once on two cores.
#
#   fuzz/run.sh BUILD SECONDS
#
# SECONDS is each target's share of the time, and 4 x SECONDS the whole
# run's wall time, as when the four ran one after the other. The check
# target runs slowest (about a hundred inputs a second: each plays a whole
# story and prints its findings), so it has one core to itself for the whole
# run; the other core runs the reader for SECONDS, then the game and the
# build for half as long again each.
# BUILD holds the targets (fuzz/fuzz_reader, fuzz/fuzz_game, fuzz/fuzz_check,
# fuzz/fuzz_build). Each target starts from its committed seeds
# (fuzz/seeds/<target>) and from seeds made from the shipped episodes (data/,
# and episodes/ for the build); what it finds goes to BUILD/corpus, a crash
# to BUILD/artifacts. The log of a target is shown in full only when it fails.
set -eu
cd "$(dirname "$0")/.."
build=$1
seconds=$2
made=$build/seeds
mkdir -p "$made/reader" "$made/game" "$made/check" "$made/build" \
  "$build/artifacts"

# Seeds from the shipped episodes: each data file for the reader (control
# byte "0": no filler), and for the game the four files, each text record cut
# to its key and the first 60 characters of its text (keeping whether it says
# GAME OVER) so the seeds stay small, with a few plays of each episode.
#
# The four shipped files cut so, each followed by the separator line.
cut_story() {
  cat data/story-start.dat
  printf '\n~~~\n'
  cat data/story.dat
  printf '\n~~~\n'
  awk '{ print substr($0, 1, 64) (index($0, "GAME OVER") ? " GAME OVER" : "") }' \
    data/story-text.dat
  printf '\n~~~\n'
  cat data/story-choice.dat
  printf '\n~~~\n'
}

if [ -f data/story-choice.dat ]; then
  for f in data/*.dat; do
    { printf 0; cat "$f"; } > "$made/reader/$(basename "$f" .dat)"
  done
  for episode in 1 2 3; do
    for walk in 1111111111 1234123412341234 2222222222 4321432143 13131313; do
      {
        cut_story
        printf ' 1%s%s3' "$episode" "$walk"
      } > "$made/game/episode$episode-$walk"
    done
  done
  # kep-check: the shipped story cut the same way, with each option byte
  # (map, map of one episode, --show of a page, the folder holding data/).
  for options in '\000' '\001' '\003\001' '\005\000\061100' '\010'; do
    {
      cut_story
      printf "$options"
    } > "$made/check/options-$(printf "$options" | od -An -tx1 | tr -d ' \n')"
  done
fi

# The episode sources, each as one input.
for f in episodes/*.kep; do
  cp "$f" "$made/build/$(basename "$f" .kep)"
done

# Temporary story files on a memory file system when there is one.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=/dev/shm
  export TMPDIR
fi

# One target for $2 seconds; its status goes to BUILD/fuzz-<target>.status.
fuzz_target() {
  target=$1
  corpus=$build/corpus/$target
  log=$build/fuzz-$target.log
  mkdir -p "$corpus"
  if "$build/fuzz/fuzz_$target" -max_total_time="$2" -timeout=10 \
      -rss_limit_mb=1024 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" \
      "$corpus" "fuzz/seeds/$target" "$made/$target" > "$log" 2>&1; then
    echo 0 > "$build/fuzz-$target.status"
  else
    echo 1 > "$build/fuzz-$target.status"
  fi
}

rm -f "$build"/fuzz-*.status
whole=$((4 * seconds))
other=$((seconds * 3 / 2))
last=$((whole - seconds - other))
echo "fuzz_check: ${whole}s; beside it fuzz_reader: ${seconds}s," \
  "fuzz_game: ${other}s, fuzz_build: ${last}s"
fuzz_target check "$whole" &
check=$!
fuzz_target reader "$seconds"
fuzz_target game "$other"
fuzz_target build "$last"
wait "$check"

status=0
for target in reader game check build; do
  log=$build/fuzz-$target.log
  echo "fuzz_$target:"
  if [ "$(cat "$build/fuzz-$target.status" 2>/dev/null)" = 0 ]; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  else
    cat "$log"
    echo "fuzz_$target FAILED; inputs kept in $build/artifacts"
    status=1
  fi
done
exit $status
