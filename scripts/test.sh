#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
#   scripts/test.sh              the normal build (build/)
#   SANITIZE=1 scripts/test.sh   AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
extra=()
if [ "${SANITIZE:-0}" = 1 ]; then
  export BUILD_DIR=${BUILD_DIR:-$here/build-asan}
  extra+=(-DLORVANE_SANITIZE=ON -DLORVANE_BENCH=OFF)
  # Leak checking on, with full stacks so the library leaks in tests/lsan.supp are recognised.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=0}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp:print_suppressions=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
"$here/scripts/build.sh" "${extra[@]}"
cd "${BUILD_DIR:-$here/build}"
ctest --output-on-failure -j "${TEST_JOBS:-2}" ${CTEST_ARGS:-}
