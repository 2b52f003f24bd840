#!/usr/bin/env bash
# Takes screenshots of key views in a real X window (Xvfb) at 1280x800, at 100 % and 150 %.
# Usage: scripts/screenshots.sh [output folder]   (default: build/screenshots)
# Scenes: start (first start, help overlay), guide, overview (log and an open diff),
# chooser (a project with a submodule), clone, question, waiting, branchview, switchbranch,
# refmenu (the branch view, the start-new popup and the menu of a branch label). SCENES="a b" picks some;
# BUILD_DIR chooses the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
out=${1:-$build/screenshots}
mkdir -p "$out"
cmake --build "$build" --target lorvane_screenshot Lorvane >/dev/null
scenes=${SCENES:-start guide overview chooser clone question waiting branchview switchbranch refmenu}
for scale in 1 1.5; do
  for scene in $scenes; do
    QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 2000x1300x24" \
      "$build/bin/lorvane_screenshot" --scene "$scene" "$out/$scene@${scale}x.png"
    echo "$out/$scene@${scale}x.png"
  done
done
