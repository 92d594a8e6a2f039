#!/bin/sh
# The built tool against input a hostile user gives it, each case under a
# guard that kills a hung tool after 20 s, so that a hang fails the case:
#   fifo     a FIFO nobody writes to, given as firmware, EEPROM image or
#            device memory bytes: refused at once with exit status 2
#   signal   SIGTERM and SIGINT while the tool is blocked in a call that does
#            not look at the flag (opening a FIFO for writing): it ends as the
#            signal ends a program, saying why
#   sim_env  a bad TARVEX_SIM: the reason is named, the value quoted briefly
#   hostile_input.sh TOOL WORK CASE
tool=$1
work=$2
case=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

fail() { echo "FAILED: $*"; [ -f err ] && cat err; exit 1; }

# The tool under a guard that kills it after 20 s (exit status 137); the
# guard passes SIGTERM and SIGINT on to the tool and exits as the tool did.
guarded() { timeout -s KILL 20 "$tool" "$@" >out 2>err; }
checkNotHung() { [ "$1" -ne 137 ] || fail "the tool hung and was killed"; }

case $case in
fifo)
  mkfifo fifo || exit 1
  for command in "firmware fifo" "eeprom fifo" "mem write 0 --file fifo"; do
    # shellcheck disable=SC2086
    guarded --sim $command
    status=$?
    checkNotHung $status
    [ $status -eq 2 ] || fail "$command: exit status $status, expected 2"
    grep -q "fifo is not a regular file" err || fail "$command: no reason given"
  done
  ;;
signal)
  mkfifo fifo || exit 1
  for signal in TERM INT; do
    # Started directly (a function would run in a subshell that takes the
    # signal); --foreground passes the signal on once, to the tool alone (not
    # to its process group as well, which would make it a second signal).
    timeout --foreground -s KILL 20 "$tool" --sim mem read 0 16 -o fifo >out 2>err &
    pid=$!
    sleep 0.5
    kill -$signal $pid
    wait $pid
    status=$?
    checkNotHung $status
    expected=$([ $signal = TERM ] && echo 143 || echo 130)
    [ $status -eq $expected ] || fail "SIG$signal: exit status $status, expected $expected"
    grep -q "did not return within a second of the interrupt" err || fail "SIG$signal: no word said"
  done
  ;;
sim_env)
  long=$(printf '%0300d' 0)
  TARVEX_SIM="S4,UA:serial=1:colour=red$long" guarded list
  checkNotHung $?
  grep -q 'TARVEX_SIM: an unknown key .*at character 16: "colour=red0000' err || fail "reason not named"
  [ "$(wc -c <err)" -lt 200 ] || fail "the whole value was echoed"
  TARVEX_SIM=99999 guarded list
  checkNotHung $?
  grep -q "TARVEX_SIM: more than 64 cameras" err || fail "count not named"
  grep -q "error -3" err && fail "a bare error number"
  ;;
*)
  fail "unknown case $case"
  ;;
esac
exit 0
