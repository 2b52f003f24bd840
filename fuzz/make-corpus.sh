#!/usr/bin/env bash
# Makes the seed corpus of the reader fuzz targets from real git output.
#   fuzz/make-corpus.sh CORPUS_DIR
# Writes CORPUS_DIR/fuzz_readlog/, fuzz_readstatus/, ... Each seed starts with one byte that the
# target uses to choose its chunk size. Deterministic: fixed names, dates and contents.
set -euo pipefail
out=${1:?usage: make-corpus.sh CORPUS_DIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Never the user's configuration.
export HOME=$work/home GIT_CONFIG_GLOBAL=$work/home/.gitconfig GIT_CONFIG_NOSYSTEM=1
mkdir -p "$HOME"
export GIT_AUTHOR_NAME="A U Thor" GIT_AUTHOR_EMAIL=author@example.com
export GIT_COMMITTER_NAME="C O Mitter" GIT_COMMITTER_EMAIL=committer@example.com
export GIT_AUTHOR_DATE="1700000000 -0530" GIT_COMMITTER_DATE="1700000100 +0100"
g() { git -C "$work/repo" "$@"; }

git init -q -b main "$work/lib"
git -C "$work/lib" commit -q --allow-empty -m lib
git init -q -b main "$work/repo"
printf 'one\ntwo\nthree\nfour\n' > "$work/repo/orig.txt"
echo x > "$work/repo/with space.txt"
g add -A
g commit -q -m "first line" -m "after an empty line"
g tag -a -m "annotated" v1.0
g tag light
g checkout -q -b side
echo s > "$work/repo/side.txt"; g add side.txt; g commit -q -m side
g checkout -q main
echo m > "$work/repo/main.txt"; g add main.txt; g commit -q -m main
g merge -q --no-ff -m "Merge branch 'side'" side
g -c protocol.file.allow=always submodule add -q "$work/lib" "libs/sub" 2>/dev/null
g commit -q -m "submodule"
tree=$(g rev-parse 'HEAD^{tree}')
signed=$(printf 'tree %s\nparent %s\nauthor A <a@x> 1700000000 -0530\ncommitter C <c@x> 1700000000 +0000\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n iHUEABYKAB0WIQRaI0gC0ffcKsNcvaDDw1J5c8Ny2wUCZQ7pYwAKCRDDw1J5c8Ny\n =gxvT\n -----END PGP SIGNATURE-----\n\nsigned\n\n    body\n' \
  "$tree" "$(g rev-parse HEAD)" | g hash-object -t commit -w --stdin)
g update-ref HEAD "$signed"
echo y > "$work/repo/stashed.txt"; g add stashed.txt; g stash -q
g remote add my.remote /nowhere
g config branch.main.remote my.remote
g config remote.nl.url $'line one\nline two'
# Working-tree changes of every kind for the status seeds.
echo more >> "$work/repo/orig.txt"; cp "$work/repo/orig.txt" "$work/repo/copy.txt"
g mv main.txt renamed.txt
echo changed > "$work/repo/with space.txt"
g add -A
echo again >> "$work/repo/orig.txt"
printf 'q\n' > "$work/repo/$(printf 'we"ird\nname \303\251')"
echo d > "$work/repo/-dash"

seed() { # seed TARGET NAME CHUNKBYTE < bytes
  mkdir -p "$out/$1"
  { printf "\\$(printf '%03o' "$3")"; cat; } > "$out/$1/$2"
}
for chunk in 0 7 63; do
  g log --pretty=raw -z --no-color | seed fuzz_readlog "log-$chunk" $chunk
  g -c status.renames=copies status --porcelain -z -u | seed fuzz_readstatus "status-$chunk" $chunk
  g for-each-ref --format='%(objectname) %(taggerdate:iso8601)%(committerdate:iso8601) %(objecttype) %(refname)' \
    | seed fuzz_readrefs "refs-$chunk" $chunk
  g config -z -l | seed fuzz_readconfig "config-$chunk" $chunk
  g ls-files -z --stage | seed fuzz_readsubmodulelist "ls-files-$chunk" $chunk
done
echo "corpus in $out"
