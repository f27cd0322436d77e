#!/usr/bin/env bash
# The benchmark stage of the test command: a release build of the benchmarks, then each pair that
# guards a promise of the program, run once side by side in this run. It fails, with every figure
# printed, when a ratio passes its ceiling, set well above this machine's figures so that noise
# stays out and a slowdown shows:
#   the window's thread per poll cycle against the whole cycle done synchronously (1,000 pending,
#   the reminder off and on), at most 0.5; the longest event during a change on a silent server
#   against that change made synchronously, 0.1; a cycle's exchanges over HTTPS against HTTP,
#   2.0; a search keystroke over 100,000 records against refilling a list of widget items, 0.5.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench
export QT_QPA_PLATFORM=offscreen
status=0
build/bench/bench/poll_bench --benchmark_min_time=0.2 \
    --benchmark_filter='^BM_(PollCycleUiThread/1000/|PollCycleSynchronous/1000/|PollExchangesHttps?/|ActionSilentServer)' \
    2>&1 | grep -v "^QStandardPaths\|alert sound\|^qt\.core" || status=1
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
build/bench/bench/list_bench --benchmark_min_time=0.2 \
    --benchmark_filter='^BM_Type(ModelView|WidgetItems)/few$' || status=1
exit $status
