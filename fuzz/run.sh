#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a fixed time each and reports the executions.
#   fuzz/run.sh BUILD_DIR SECONDS [CORPUS_DIR]
# Build first:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DLORVANE_FUZZ=ON -DLORVANE_TESTS=OFF -DLORVANE_BENCH=OFF
#   cmake --build build-fuzz -j2
# Every executable named fuzz_* in BUILD_DIR (any depth) is run, one after the other, on its own
# corpus folder CORPUS_DIR/<name> (default BUILD_DIR/fuzz-corpus), seeded by make-corpus.sh when the
# folder is new (see below). Crashes land in CORPUS_DIR/<name>-artifacts/. Exit status 1 when any target failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh BUILD_DIR SECONDS [CORPUS_DIR]}
seconds=${2:?usage: run.sh BUILD_DIR SECONDS [CORPUS_DIR]}
corpus=${3:-$build/fuzz-corpus}
mkdir -p "$corpus"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

mapfile -t targets < <(find "$build" -type f -name 'fuzz_*' ! -name '*.*' -perm -u+x | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz_* executables in $build" >&2
  exit 1
fi
# Seeds for new corpus folders: make-corpus.sh writes those of the reader targets; a target
# fuzz_NAME may bring its own make-NAME-corpus.sh, which is given the target's folder.
seeded=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  [ -d "$corpus/$name" ] && continue
  own=$here/make-${name#fuzz_}-corpus.sh
  if [ -x "$own" ]; then
    "$own" "$corpus/$name" >/dev/null
  elif [ $seeded = 0 ]; then
    "$here/make-corpus.sh" "$corpus" >/dev/null
    seeded=1
  fi
done

failed=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  mkdir -p "$corpus/$name" "$corpus/$name-artifacts"
  log=$corpus/$name.log
  "$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$corpus/$name-artifacts/" \
    "$corpus/$name" >"$log" 2>&1
  status=$?
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if [ $status -eq 0 ]; then
    echo "$name: ok, ${execs:-?} executions in ${seconds}s"
  else
    echo "$name: FAILED (exit $status), see $log"
    failed=1
  fi
done
exit $failed
