#!/usr/bin/env bash
# A long run of the damaged-input test: round after round, every kind of file, the "jxcat:" names
# of cut copies and the multi-file descriptions, with a new seed each round, a few test processes
# at a time, until the time is up; then the sums over all rounds.
# Usage: scripts/fuzz-long.sh [build-dir] [minutes] [processes at a time]
# JX_FUZZ_COPIES, JX_FUZZ_CONVERSIONS and JX_FUZZ_SEED (the first round's seed) change the rounds;
# JX_FUZZ_FILTER (a GoogleTest filter such as 'Joined*:Descriptions*') keeps only some cases.
# Failing copies are kept in <build-dir>/fuzz-long/failures, each test process's output in
# <build-dir>/fuzz-long/rounds (emptied when a run begins).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$(cd "${1:-build}" && pwd)
minutes=${2:-25}
parallel=${3:-3}
bin=$dir/bin/test_jxencode_audio_jobs_fuzz_test
[ -x "$bin" ] || { echo "no $bin: build the tests first" >&2; exit 1; }
out=$dir/fuzz-long
rm -rf "$out/rounds"
mkdir -p "$out/rounds" "$out/failures"

export LC_ALL=C.UTF-8
export JX_TEST_MEDIA=$dir/test-media JX_BIN_DIR=$dir/bin JX_FUZZ_SAVE=$out/failures JX_FUZZ_FFPROBE=1
export JX_FUZZ_COPIES=${JX_FUZZ_COPIES:-200} JX_FUZZ_CONVERSIONS=${JX_FUZZ_CONVERSIONS:-50}
# The sanitizers' settings of CI, where the build has them.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/.ci/lsan.supp:print_suppressions=0}
bash "$root/scripts/make-test-media.sh" "$JX_TEST_MEDIA"

cases=$("$bin" --gtest_list_tests --gtest_filter="${JX_FUZZ_FILTER:-*}" |
  awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
end=$(($(date +%s) + minutes * 60))
seed=${JX_FUZZ_SEED:-1}
rounds=0
while [ "$(date +%s)" -lt "$end" ]; do
  for c in $cases; do
    [ "$(date +%s)" -lt "$end" ] || break
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    JX_FUZZ_SEED=$seed "$bin" --gtest_filter="$c" > "$out/rounds/seed$seed-${c//\//_}.txt" 2>&1 &
    rounds=$((rounds + 1))
  done
  seed=$((seed + 1))
done
wait || true

cat "$out"/rounds/*.txt | awk -v rounds="$rounds" '
  /^fuzz / {
    for (i = 1; i <= NF; ++i)
      if ($i ~ /^(tried|accepted|converted|failed|crashes|hangs|memory|sanitizer|wrong-successes|other)$/) sum[$i] += $(i + 1)
    if ($NF == "MB" && $(NF - 1) > peak) peak = $(NF - 1)
  }
  /^\[  FAILED  \] .*Damaged.*NeverHurt.* ms\)$/ { failed++ }
  END {
    printf "rounds %d (failed %d); copies tried %d, accepted %d, converted %d (result 1), conversion failures %d\n",
      rounds, failed, sum["tried"], sum["accepted"], sum["converted"], sum["failed"]
    printf "crashes %d, hangs %d, memory %d, sanitizer findings %d, wrong successes %d, other faults %d; largest child growth %d MB\n",
      sum["crashes"], sum["hangs"], sum["memory"], sum["sanitizer"], sum["wrong-successes"], sum["other"], peak
  }'
ls "$out/failures" | grep -v '\.log$' || true
