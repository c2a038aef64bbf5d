# Sourced by the build and test scripts. A command that fails says which script, which step and
# which command it was, with its exit status, on stderr, before `set -e` ends the script: nothing
# stops silently. A script that runs another one shows the chain, one line a level.
set -Eeuo pipefail
shopt -s failglob
script_name="$(basename "$(dirname "$0")")/$(basename "$0")"
step=""
trap 'failed_status=$?; echo "$script_name: ${step:+$step: }\`$BASH_COMMAND\` failed (exit status $failed_status)" >&2' ERR

# die MESSAGE: stops with the script's own word on what is wrong and what to do.
die() {
  echo "$script_name: $*" >&2
  exit 1
}
