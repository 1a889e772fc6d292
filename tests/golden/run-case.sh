#!/bin/sh
# Runs one golden case and compares its events with expected.jsonl, showing the difference.
# GOLDEN_UPDATE=1 writes the actual output as the new expectation instead.
set -u
runner=$1
case_dir=$2
cd "$case_dir" || exit 2
args=""
if [ -f args ]; then
  args=$(grep -v '^#' args | tr '\n' ' ')
else
  args=$(ls | grep -v -x -e host -e filter -e expected.jsonl -e args | tr '\n' ' ')
fi
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
# shellcheck disable=SC2086
"$runner" --host host --filter filter $args >"$actual"
status=$?
if [ $status -ne 0 ] && [ $status -ne 3 ]; then
  echo "importcheck exited with status $status"
  cat "$actual"
  exit 1
fi
if [ "${GOLDEN_UPDATE:-0}" = 1 ]; then
  cp "$actual" expected.jsonl
  exit 0
fi
diff -u expected.jsonl "$actual"
