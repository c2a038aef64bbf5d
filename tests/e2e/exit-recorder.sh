#!/usr/bin/env bash
# Runs the program as WebKitWebDriver asks and records its exit code for the test.
"$MOXEL_BINARY" "$@"
code=$?
[ -n "${MOXEL_EXIT_FILE:-}" ] && echo "$code" > "$MOXEL_EXIT_FILE"
exit "$code"
