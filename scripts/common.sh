# SPDX-License-Identifier: MIT
# Sourced by the scripts: run a step with its output kept in a log under build/logs/, and on a
# failure show the log's last lines and where it is.

mkdir -p build/logs

# logged NAME COMMAND...: runs COMMAND with its output appended to build/logs/NAME.log.
logged() {
  local log="build/logs/$1.log"
  shift
  if ! "$@" >>"$log" 2>&1; then
    echo "kelvarine: '$*' failed; the last lines of $PWD/$log:" >&2
    tail -n 20 "$log" | sed 's/^/  /' >&2
    return 1
  fi
}

# configure_and_build PRESET [TARGET...]: configures the build of that preset and builds the targets (all
# of them when none is named), quietly.
configure_and_build() {
  local preset="$1"
  shift
  : >"build/logs/$preset.log"
  logged "$preset" cmake --preset "$preset"
  if [ $# -eq 0 ]; then
    logged "$preset" cmake --build --preset "$preset" -j"$(nproc)"
  else
    logged "$preset" cmake --build --preset "$preset" -j"$(nproc)" --target "$@"
  fi
}
