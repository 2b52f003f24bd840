#!/usr/bin/env bash
# Takes screenshots of key views in a real X window (Xvfb) at 1280x800, at 100 % and 150 %.
# Usage: scripts/screenshots.sh [output folder]   (default: build/screenshots)
# SCALES="1 1.5 2 dpi144" picks the scalings: a number is Qt's scale factor, "dpi144" a font
# DPI of 144 (what a desktop set to 150 % gives programs, and what changes the views' dpr).
# Scenes: start (first start, help overlay), guide, overview (log and an open diff),
# chooser (a project with a submodule), clone, question, waiting, password (a prompt of git),
# tools (head-line tools menu and update link), difftools (the tools of a file, from a line of
# its diff), commit (staging area and a range selection), commitmenu (a staged range's menu
# over the folded commit form), settings, workflow (the workflow chooser), push, update,
# fetching (a fetch under way), merge, branchview, switchbranch, refmenu (a branch label's menu),
# manyfiles (130 changed files: the first 100 and the button for the rest),
# and the footer's terminal: terminal-vim, terminal-cjk, terminal-selection.
# SCENES="a b" picks some.
# BUILD_DIR chooses the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
out=${1:-$build/screenshots}
mkdir -p "$out"
cmake --build "$build" --target lorvane_screenshot Lorvane >/dev/null
scenes=${SCENES:-start guide overview chooser clone question waiting password tools difftools commit commitmenu settings workflow push update fetching merge branchview switchbranch refmenu opencommit manyfiles notowned}
for scale in ${SCALES:-1 1.5}; do
  env=()
  case $scale in
    dpi*) env=(QT_FONT_DPI=${scale#dpi}) ;;
    *) env=(QT_SCALE_FACTOR=$scale) ;;
  esac
  for scene in $scenes; do
    env "${env[@]}" xvfb-run -a -s "-screen 0 2600x1700x24" \
      "$build/bin/lorvane_screenshot" --scene "$scene" "$out/$scene@${scale}x.png"
    echo "$out/$scene@${scale}x.png"
  done
done
