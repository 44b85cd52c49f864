#!/usr/bin/env bash
# Makes a busy machine to test on: a number of processes that only burn processor time
# (10 by default, a load of about 10 on two cores), started, stopped, or kept for the run
# of one command. The burners' process ids are kept in a file, and stop ends those alone.
#   tools/load.sh start [N]         starts N burners in the background
#   tools/load.sh stop              ends the burners that start started
#   tools/load.sh [-n N] -- COMMAND runs COMMAND under N burners, ends them after it, and
#                                   exits with the command's status
# LOAD_PIDS names the file of process ids (default: quendal-load.pids in TMPDIR or /tmp).
set -euo pipefail

pids_file=${LOAD_PIDS:-${TMPDIR:-/tmp}/quendal-load.pids}
# The burners' name in ps and /proc, so that stop ends nothing else that got their ids.
NAME=quendal-load

usage() {
  echo "usage: tools/load.sh start [N] | stop | [-n N] -- COMMAND [ARGS...]" >&2
  exit 2
}

start() {
  local n=$1 i
  [[ $n =~ ^[1-9][0-9]{0,2}$ ]] || { echo "load: N wants a whole number from 1 to 999, not '$n'" >&2; exit 2; }
  if [ -s "$pids_file" ]; then
    echo "load: a load is running already ($pids_file); tools/load.sh stop ends it" >&2
    exit 1
  fi
  : >"$pids_file"
  for ((i = 0; i < n; i++)); do
    # Detached from the caller's terminal and standard streams; normal priority, so that
    # it competes with the tests as other work on the machine would.
    setsid bash -c "exec -a $NAME bash -c 'while :; do :; done'" </dev/null >/dev/null 2>&1 &
    echo $! >>"$pids_file"
  done
  echo "load: $n burners started (load average now $(cut -d ' ' -f 1-3 /proc/loadavg))"
}

stop() {
  [ -f "$pids_file" ] || { echo "load: no load running"; return 0; }
  local pid n=0
  while read -r pid; do
    # Only a process that is still one of ours: its command line names the burner.
    if [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q "^$NAME "; then
      kill "$pid" 2>/dev/null && n=$((n + 1))
    fi
  done <"$pids_file"
  rm -f "$pids_file"
  echo "load: $n burners stopped"
}

case "${1:-}" in
  start) start "${2:-10}" ;;
  stop) stop ;;
  -n|--)
    n=10
    if [ "$1" = -n ]; then
      [ $# -ge 3 ] || usage
      n=$2
      shift 2
    fi
    [ "${1:-}" = -- ] && [ $# -ge 2 ] || usage
    shift
    start "$n"
    trap stop EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    set +e
    "$@"
    status=$?
    set -e
    exit $status
    ;;
  *) usage ;;
esac
