#!/usr/bin/env bash
# Generates the repository of the branch benchmarks with git fast-import, deterministically:
#   bench/generate-branches.sh TARGET_DIR
#   TARGET_DIR/branches  100,000 commits on main; 500 branches forking from main all along
#                        its history: every second one carries two commits of its own (open),
#                        the others point into main (merged). HEAD on main.
# A complete repository (stamp file present) is left alone. BRANCH_COMMITS and BRANCH_COUNT
# override the sizes for quick runs.
set -euo pipefail
target=${1:?usage: generate-branches.sh TARGET_DIR}
mkdir -p "$target"
target=$(cd "$target" && pwd)
commits=${BRANCH_COMMITS:-100000}
branches=${BRANCH_COUNT:-500}

export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
stamp=.lorvane-generated-v1
dir=$target/branches
if [ -e "$dir/.git/$stamp" ]; then
  echo "branches: already there"
  exit 0
fi
rm -rf "$dir"
git init -q -b main "$dir"

awk -v commits="$commits" -v branches="$branches" 'BEGIN {
  t = 1600000000
  for (i = 1; i <= commits; i++) {
    printf "commit refs/heads/main\nmark :%d\ncommitter Generator <generator@example.com> %d +0000\n", i, t + i
    msg = "main commit " i
    printf "data %d\n%s\n", length(msg), msg
    if (i > 1) printf "from :%d\n", i - 1
    printf "M 644 inline file%d.txt\ndata %d\n%d\n\n", i % 100, length(i ""), i
  }
  mark = commits
  step = int(commits / branches)
  for (b = 0; b < branches; b++) {
    fork = 1 + b * step
    name = sprintf("refs/heads/topic/%03d", b)
    if (b % 2 == 0) {
      for (k = 1; k <= 2; k++) {
        mark++
        printf "commit %s\nmark :%d\ncommitter Generator <generator@example.com> %d +0000\n", name, mark, t + fork + k
        msg = "topic " b " commit " k
        printf "data %d\n%s\n", length(msg), msg
        if (k == 1) printf "from :%d\n", fork
        printf "M 644 inline topic%d.txt\ndata %d\n%d\n\n", b, length(k ""), k
      }
    } else {
      printf "reset %s\nfrom :%d\n\n", name, fork
    }
  }
}' | git -C "$dir" fast-import --quiet
git -C "$dir" checkout -q main
touch "$dir/.git/$stamp"
echo "branches: $commits commits, $branches branches"
