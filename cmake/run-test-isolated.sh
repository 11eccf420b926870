#!/bin/sh
# Runs one test program with a scratch folder of its own (TMPDIR and GoogleTest's
# TEST_TMPDIR), removed afterwards. Tests run in parallel, and several builds may test
# on one machine at once: fixed scratch names must never meet.
dir=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-test.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
TMPDIR=$dir TEST_TMPDIR=$dir "$@"
