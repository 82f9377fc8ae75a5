# Runs at the same time, each into a log of its own, for the scripts of
# .ci, which source this file and set $logs to the directory of the logs.
# $runs lists the runs still to be waited for, as PID:NAME.
runs=

# in_background NAME COMMAND...: run COMMAND (a program or a function of
# the script) in the background, its output into the log $logs/NAME.log.
in_background() {
  name=$1
  shift
  "$@" >"$logs/$name.log" 2>&1 &
  runs="$runs $!:$name"
}

# wait_for_runs: show the log of each run once it has ended, in the order
# they were started, then fail naming those that failed.
wait_for_runs() {
  failed=
  for run in $runs; do
    wait "${run%%:*}" || failed="$failed ${run#*:}"
    runs=${runs#" $run"}
    cat "$logs/${run#*:}.log"
  done
  if [ -n "$failed" ]; then
    echo "$0: failed:$failed (each log is above)" >&2
    exit 1
  fi
}
