#!/usr/bin/env bash
# Generates the large repositories the benchmarks run on, deterministically, with git fast-import.
#   bench/generate-repos.sh TARGET_DIR [log|tree|diff ...]
# Without names it makes all three:
#   TARGET_DIR/log.git  bare, 100,000 commits on main, every tenth a merge of a one-commit side
#                       branch (10,000 merges), varied zones (-0530 among them), multi-line messages
#   TARGET_DIR/tree     100,000 files in 1,000 folders, checked out, 1,000 of them changed
#   TARGET_DIR/diff     250 files of 2,000 lines, every line changed in the working tree: a diff
#                       of about 50 MB
#   TARGET_DIR/load     a repository as a user opens it: 100,000 commits and 100,000 files,
#                       1,000 files changed and 1,000 untracked (64 KiB each), with an upstream
#   TARGET_DIR/many     50 small repositories, for the chooser's status scan and start-up
# A repository that is complete (its stamp file exists) is left alone, so reruns are cheap;
# an interrupted one is made again from scratch. Sizes can be overridden for quick runs:
# LOG_COMMITS, TREE_FILES, TREE_CHANGED, DIFF_FILES, DIFF_LINES, LOAD_COMMITS, LOAD_FILES,
# LOAD_CHANGED, LOAD_UNTRACKED, LOAD_UNTRACKED_BYTES, MANY_REPOSITORIES.
set -euo pipefail
target=${1:?usage: generate-repos.sh TARGET_DIR [log|tree|diff ...]}
shift
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(log tree diff load many)
mkdir -p "$target"
target=$(cd "$target" && pwd)

LOG_COMMITS=${LOG_COMMITS:-100000}
TREE_FILES=${TREE_FILES:-100000}
TREE_CHANGED=${TREE_CHANGED:-1000}
DIFF_FILES=${DIFF_FILES:-250}
DIFF_LINES=${DIFF_LINES:-2000}
LOAD_COMMITS=${LOAD_COMMITS:-100000}
LOAD_FILES=${LOAD_FILES:-100000}
LOAD_CHANGED=${LOAD_CHANGED:-1000}
LOAD_UNTRACKED=${LOAD_UNTRACKED:-1000}
LOAD_UNTRACKED_BYTES=${LOAD_UNTRACKED_BYTES:-65536}
MANY_REPOSITORIES=${MANY_REPOSITORIES:-50}

# Nothing of the user's configuration may change what is generated.
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME=Generator GIT_AUTHOR_EMAIL=generator@example.com
export GIT_COMMITTER_NAME=Generator GIT_COMMITTER_EMAIL=generator@example.com
export GIT_AUTHOR_DATE="1600000000 +0000" GIT_COMMITTER_DATE="1600000000 +0000"
stamp=.lorvane-generated-v1

fresh() { # fresh DIR [--bare]: an empty repository in DIR, unless DIR is complete
  local dir=$1; shift
  if [ -e "$dir/$stamp" ] || [ -e "$dir/.git/$stamp" ]; then
    echo "$(basename "$dir"): already there"
    return 1
  fi
  rm -rf "$dir"
  git init -q -b main "$@" "$dir"
  git -C "$dir" config gc.auto 0
  git -C "$dir" config core.untrackedCache false
}

make_log() {
  local dir=$target/log.git
  fresh "$dir" --bare || return 0
  echo "log.git: $LOG_COMMITS commits"
  perl -e '
    my $n = shift; my $t = 1500000000;
    my @zones = ("+0000", "-0530", "+0100", "+0930", "-0800", "+0545");
    my ($main, $side) = (0, 0);
    for my $k (1 .. $n) {
      my $pos = $k % 10;
      $t += 37 + ($k % 11);
      my $zone = $zones[$k % @zones];
      my $who = $k % 97;
      my $msg = "Change $k of the generated history\n\nBody of change $k, touching file " . ($k % 1000) . ".\n";
      $msg .= "\n    indented line\n\nSigned-off-by: Person $who <p$who\@example.com>\n" if $k % 7 == 0;
      my $content = "content $k\n";
      my $ref = $pos == 9 ? "side" : "main";
      if ($pos == 0) { $msg = "Merge branch \x27side\x27 ($k)\n"; }
      print "commit refs/heads/$ref\nmark :$k\n";
      print "author Author $who <author$who\@example.com> $t $zone\n";
      print "committer Committer <committer\@example.com> ", $t + 60, " $zone\n";
      print "data ", length($msg), "\n$msg";
      print "from :$main\n" if $main;
      print "merge :$side\n" if $pos == 0 && $side;
      printf "M 100644 inline src/d%02d/f%04d.txt\ndata %d\n%s\n", $k % 50, $k % 1000, length($content), $content;
      if ($pos == 9) { $side = $k } else { $main = $k }
    }
  ' "$LOG_COMMITS" | git -C "$dir" fast-import --quiet
  touch "$dir/$stamp"
}

make_tree() {
  local dir=$target/tree
  fresh "$dir" || return 0
  echo "tree: $TREE_FILES files, $TREE_CHANGED changed"
  perl -e '
    my $n = shift;
    my $msg = "All the files\n";
    print "commit refs/heads/main\nauthor A <a\@example.com> 1600000000 +0000\ncommitter A <a\@example.com> 1600000000 +0000\n";
    print "data ", length($msg), "\n$msg";
    for my $i (0 .. $n - 1) {
      my $content = "file $i\n" . ("x" x ($i % 200)) . "\n";
      printf "M 100644 inline d%03d/file %05d.txt\ndata %d\n%s\n", $i % 1000, $i, length($content), $content;
    }
  ' "$TREE_FILES" | git -C "$dir" fast-import --quiet
  git -C "$dir" reset -q --hard main
  # Every (files/changed)-th file changes.
  perl -e '
    my ($dir, $n, $changed) = @ARGV; my $step = int($n / $changed) || 1;
    for (my $i = 0, my $c = 0; $i < $n && $c < $changed; $i += $step, ++$c) {
      my $path = sprintf("%s/d%03d/file %05d.txt", $dir, $i % 1000, $i);
      open(my $f, ">>", $path) or die "$path: $!"; print $f "changed\n"; close($f);
    }
  ' "$dir" "$TREE_FILES" "$TREE_CHANGED"
  git -C "$dir" update-index -q --refresh >/dev/null || true
  touch "$dir/.git/$stamp"
}

make_diff() {
  local dir=$target/diff
  fresh "$dir" || return 0
  echo "diff: $DIFF_FILES files of $DIFF_LINES lines, all changed"
  perl -e '
    my ($files, $lines) = @ARGV; my $msg = "Base\n";
    print "commit refs/heads/main\nauthor A <a\@example.com> 1600000000 +0000\ncommitter A <a\@example.com> 1600000000 +0000\n";
    print "data ", length($msg), "\n$msg";
    for my $f (0 .. $files - 1) {
      my $content = join("", map { sprintf("file %03d line %05d: the quick brown fox jumps over\n", $f, $_) } 1 .. $lines);
      printf "M 100644 inline src/file%03d.txt\ndata %d\n%s\n", $f, length($content), $content;
    }
  ' "$DIFF_FILES" "$DIFF_LINES" | git -C "$dir" fast-import --quiet
  git -C "$dir" reset -q --hard main
  perl -e '
    my ($dir, $files, $lines) = @ARGV;
    for my $f (0 .. $files - 1) {
      open(my $h, ">", sprintf("%s/src/file%03d.txt", $dir, $f)) or die $!;
      print $h map { sprintf("file %03d line %05d: THE LAZY DOG sleeps under the tree\n", $f, $_) } 1 .. $lines;
      close($h);
    }
  ' "$dir" "$DIFF_FILES" "$DIFF_LINES"
  git -C "$dir" update-index -q --refresh >/dev/null || true
  touch "$dir/.git/$stamp"
}

make_load() {
  local dir=$target/load
  fresh "$dir" || return 0
  echo "load: $LOAD_COMMITS commits, $LOAD_FILES files, $LOAD_CHANGED changed, $LOAD_UNTRACKED untracked"
  perl -e '
    my ($commits, $files) = @ARGV; my $t = 1500000000;
    for my $k (1 .. $commits) {
      $t += 37 + ($k % 11);
      my $msg = "Change $k\n\nBody of change $k.\n";
      my $content = "content $k\n";
      print "commit refs/heads/main\nmark :$k\n";
      print "author Author ", $k % 97, " <a\@example.com> $t +0100\ncommitter C <c\@example.com> $t +0100\n";
      print "data ", length($msg), "\n$msg";
      print "from :", $k - 1, "\n" if $k > 1;
      printf "M 100644 inline history/f%03d.txt\ndata %d\n%s\n", $k % 1000, length($content), $content;
      next if $k != $commits;
      for my $i (0 .. $files - 1) {
        my $file = "file $i\n" . ("x" x ($i % 200)) . "\n";
        printf "M 100644 inline d%03d/file %05d.txt\ndata %d\n%s\n", $i % 1000, $i, length($file), $file;
      }
    }
  ' "$LOAD_COMMITS" "$LOAD_FILES" | git -C "$dir" fast-import --quiet
  git -C "$dir" update-ref refs/remotes/origin/main main
  git -C "$dir" config remote.origin.url "$dir"
  git -C "$dir" config remote.origin.fetch "+refs/heads/*:refs/remotes/origin/*"
  git -C "$dir" config branch.main.remote origin
  git -C "$dir" config branch.main.merge refs/heads/main
  git -C "$dir" reset -q --hard main
  perl -e '
    my ($dir, $n, $changed, $untracked, $bytes) = @ARGV; my $step = int($n / $changed) || 1;
    for (my $i = 0, my $c = 0; $i < $n && $c < $changed; $i += $step, ++$c) {
      my $path = sprintf("%s/d%03d/file %05d.txt", $dir, $i % 1000, $i);
      open(my $f, ">>", $path) or die "$path: $!"; print $f "changed\n"; close($f);
    }
    mkdir("$dir/build");
    my $line = ("built output " x 5) . "\n";
    my $body = $line x int($bytes / length($line));
    for my $u (0 .. $untracked - 1) {
      open(my $f, ">", sprintf("%s/build/out%04d.o.txt", $dir, $u)) or die $!; print $f $body; close($f);
    }
  ' "$dir" "$LOAD_FILES" "$LOAD_CHANGED" "$LOAD_UNTRACKED" "$LOAD_UNTRACKED_BYTES"
  git -C "$dir" update-index -q --refresh >/dev/null || true
  touch "$dir/.git/$stamp"
}

make_many() {
  local dir=$target/many
  if [ -e "$dir/$stamp" ]; then echo "many: already there"; return 0; fi
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "many: $MANY_REPOSITORIES repositories"
  for i in $(seq -w 1 "$MANY_REPOSITORIES"); do
    local repo=$dir/repo$i
    git init -q -b main "$repo"
    perl -e '
      my $n = shift; my $msg = "Files\n";
      print "commit refs/heads/main\nauthor A <a\@example.com> 1600000000 +0000\ncommitter A <a\@example.com> 1600000000 +0000\n";
      print "data ", length($msg), "\n$msg";
      for my $i (0 .. 199) { printf "M 100644 inline src/f%03d.txt\ndata %d\nfile %03d\n\n", $i, 9, $i; }
    ' 0 | git -C "$repo" fast-import --quiet
    git -C "$repo" reset -q --hard main
    # Every other repository has something to do.
    if [ $((10#$i % 2)) -eq 0 ]; then echo changed >> "$repo/src/f001.txt"; fi
  done
  touch "$dir/$stamp"
}

for kind in "${kinds[@]}"; do
  case $kind in
    log) make_log ;;
    tree) make_tree ;;
    diff) make_diff ;;
    load) make_load ;;
    many) make_many ;;
    *) echo "unknown repository kind: $kind (log, tree, diff, load or many)" >&2; exit 2 ;;
  esac
done
