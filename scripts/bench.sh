#!/usr/bin/env bash
# The benchmark suite in one command: builds in release mode (build-bench),
# generates the benchmark libraries when missing (cached in
# build-bench/bench-data), runs every benchmark and prints one table of
# medians: each figure, its reference measured in the same run on the same
# file, the ratio, and the target with pass or fail.
#
#   scripts/bench.sh            1,000, 10,000 and 100,000 records, 5 repetitions
#   KORVANA_BENCH_SIZES=1000,10000 KORVANA_BENCH_REPETITIONS=3 scripts/bench.sh
#   KORVANA_BENCH_DISPLAY=:63 scripts/bench.sh
#                               the real window on that display, not on an X server of its own
#   KORVANA_BENCH_MILLION=1 scripts/bench.sh
#                               also 1,000,000 records (an 808 MB library, generated
#                               once; the start-up and click figures are then taken
#                               at that size, with about 2.5 GB of copies)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-bench"
data="$build/bench-data"
sizes="${KORVANA_BENCH_SIZES:-1000,10000,100000}"
if [ "${KORVANA_BENCH_MILLION:-0}" = 1 ] && [[ ",$sizes," != *,1000000,* ]]; then sizes="$sizes,1000000"; fi
reps="${KORVANA_BENCH_REPETITIONS:-5}"
largest="${sizes##*,}"
log() { echo "bench: $*" >&2; }

"$here/scripts/deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANA_BUILD_BENCH=ON -DKORVANA_SANITIZE=OFF >/dev/null
cmake --build "$build" -j2 --target korvana_generate korvana_bench korvana-db >&2
# The window is built when it can be; the core figures do not depend on it.
window=yes
cmake --build "$build" -j2 --target korvana korvana_startup korvana-escolher korvana_picker >&2 || { window=no; log "the window does not build: start-up not measured"; }

mkdir -p "$data"
for n in ${sizes//,/ }; do
  if [ ! -e "$data/library-$n.db" ]; then
    log "generating $n records"
    "$build/bench/generate" "$n" "$data/library-$n.db" >&2
  fi
done

log "running the core benchmarks (medians of $reps repetitions)"
# Repetitions of every benchmark run interleaved in random order, so that a
# figure and its reference meet the same changes of load on a shared machine.
"$build/bench/korvana_bench" --data="$data" --sizes="$sizes" \
  --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out="$data/results.csv" --benchmark_out_format=csv >&2

# The quick pick is measured at 100,000 and 1,000,000 records, where its targets are.
picks=""
for n in ${sizes//,/ }; do if [ "$n" = 100000 ] || [ "$n" = 1000000 ]; then picks="$picks $n"; fi; done
for n in $picks; do : >"$data/picker-$n.tsv"; done
: >"$data/startup-$largest.tsv"
: >"$data/startup-empty.tsv"
for f in xvfb-$largest xvfb-big xvfb-empty xvfb-$largest-plain xvfb-big-plain xvfb-keys xvfb-keys-plain; do
  : >"$data/$f.tsv"
done
if [ "$window" = yes ]; then
  # Each start runs in a directory holding its own copy of the library, as a user's would.
  fresh() {  # fresh DIR LIBRARY
    rm -rf "$1" && mkdir -p "$1"
    if [ "$2" = empty ]; then "$build/korvana-db" new "$1/banco.db" >/dev/null; else cp "$data/library-$2.db" "$1/banco.db"; fi
  }
  for lib in "$largest" empty; do
    dir="$data/start-$lib"
    fresh "$dir" "$lib"
    log "start-up on the $lib library (offscreen)"
    (cd "$dir" && QT_QPA_PLATFORM=offscreen "$build/bench/korvana_startup" --runs "$reps" \
      --program "$build/korvana") >"$data/startup-$lib.tsv"
  done
  # The real window on a display: a virtual X server of our own, or the one
  # KORVANA_BENCH_DISPLAY names (a machine shared with others).
  if [ -n "${KORVANA_BENCH_DISPLAY:-}" ] || command -v Xvfb >/dev/null; then
    xvfb=""
    if [ -n "${KORVANA_BENCH_DISPLAY:-}" ]; then
      display="$KORVANA_BENCH_DISPLAY"
    else
      fdfile="$data/xvfb.display"
      : >"$fdfile"
      Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
      xvfb=$!
      trap 'kill "$xvfb" 2>/dev/null || true' EXIT
      for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
      display=":$(head -n1 "$fdfile")"
    fi
    x() { (cd "$1" && shift && DISPLAY="$display" QT_QPA_PLATFORM=xcb "$build/bench/korvana_startup" --runs "$reps" "$@"); }
    # Each coloured figure has its plain reference: the same run with "Realce de sintaxe" off.
    for plain in "" -plain; do
      flag=(); [ -n "$plain" ] && flag=(--plain)
      fresh "$data/xvfb-$largest$plain" "$largest"
      log "real window: start-up and a click on a typical snippet, $largest records${plain:+ (colours off)}"
      x "$data/xvfb-$largest$plain" --click "${flag[@]}" >"$data/xvfb-$largest$plain.tsv"
      fresh "$data/xvfb-big$plain" "$largest"
      log "real window: a click on a snippet of 20 MB${plain:+ (colours off)}"
      x "$data/xvfb-big$plain" --click --code-bytes $((20 * 1024 * 1024)) "${flag[@]}" >"$data/xvfb-big$plain.tsv"
      fresh "$data/xvfb-keys$plain" "$largest"
      log "real window: keystrokes in a snippet of 10,000 lines in edit mode${plain:+ (colours off)}"
      x "$data/xvfb-keys$plain" --click --code-lines 10000 --keys 21 "${flag[@]}" >"$data/xvfb-keys$plain.tsv"
    done
    fresh "$data/xvfb-empty" empty
    log "real window: start-up on the empty library"
    x "$data/xvfb-empty" >"$data/xvfb-empty.tsv"
    for n in $picks; do
      fresh "$data/picker-$n" "$n"
      log "quick pick: start to the box, keystrokes, memory against the window, $n records"
      linger=3; [ "$n" = 1000000 ] && linger=6
      (cd "$data/picker-$n" && export DISPLAY="$display" QT_QPA_PLATFORM=xcb
        "$build/bench/korvana_picker" --runs "$reps" --start || log "quick pick: start-up failed ($n records)"
        "$build/bench/korvana_picker" --runs "$reps" --keys || log "quick pick: keystrokes failed ($n records)"
        "$build/bench/korvana_picker" --runs "$reps" --linger "$linger" --memory "$build/korvana-escolher" "$build/korvana" ||
          log "quick pick: memory failed ($n records)") >"$data/picker-$n.tsv"
    done
    [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null || true; }
  else
    log "no Xvfb: the real window is not measured"
  fi
fi

echo
echo "Korvana benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "Medians of $reps repetitions, wall-clock milliseconds (cpu: the figure's CPU time)."
awk -F'\t' -v sizes="$sizes" -v largest="$largest" -v OFS='' '
function median(list,   a, n, i, j, t) {
  n = split(list, a, " ")
  for (i = 2; i <= n; i++) { t = a[i] + 0; for (j = i - 1; j >= 1 && a[j] + 0 > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
  if (n == 0) return ""
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function fmt(v) { if (v == "") return "n/a"; return v < 10 ? sprintf("%.3f", v) : sprintf("%.1f", v) }
function row(size, what, fig, cpu, ref, target, verdict,   ratio) {
  ratio = (fig != "" && ref != "" && ref > 0) ? sprintf("%.2fx", fig / ref) : "-"
  printf "%-8s %-34s %10s %9s %10s %8s  %-18s %s\n", size, what, fmt(fig), (cpu == "" ? "" : fmt(cpu)), fmt(ref), ratio, target, verdict
  if (verdict == "FAIL") failed++
}
FILENAME == ARGV[1] {
  # Google Benchmark CSV: name,iterations,real_time,cpu_time,time_unit,...,error_occurred,error_message
  split($0, f, ",")
  name = f[1]; gsub(/"/, "", name)
  if (name !~ /_median$/) next
  n = split(name, parts, "/")
  key = parts[1] "/" parts[2]
  real[key] = f[3]; cpu[key] = f[4]
  next
}
FILENAME == ARGV[2] { if ($4 == "ok") { if ($2 >= 0) sms[$1] = sms[$1] " " $2; srss[$1] = srss[$1] " " $3 / 1024 } else sbad[$1]++; next }
FILENAME == ARGV[3] { if ($4 == "ok") { if ($2 >= 0) ems[$1] = ems[$1] " " $2; erss[$1] = erss[$1] " " $3 / 1024 } else ebad[$1]++; next }
# Real window: what, ms to the loaded tree, rss, ok, cpu ms [, click ms, code bytes, click cpu ms]
FILENAME == ARGV[4] { if ($4 == "ok") { xt = xt " " $2; xtc = xtc " " $5; xc = xc " " $6; xcc = xcc " " $8; xbytes = $7; xlang = $9 } else xbad++; next }
FILENAME == ARGV[5] { if ($4 == "ok") { bc = bc " " $6; bcc = bcc " " $8; bbytes = $7; blang = $9 } else xbad++; next }
FILENAME == ARGV[6] { if ($4 == "ok") { et = et " " $2; etc = etc " " $5 } else xbad++; next }
# The same with the colours off; then keystrokes (column 10) coloured and plain. Column 9: the language coloured.
FILENAME == ARGV[7] { if ($4 == "ok") { pc = pc " " $6 } else xbad++; next }
FILENAME == ARGV[8] { if ($4 == "ok") { pbc = pbc " " $6 } else xbad++; next }
FILENAME == ARGV[9] { if ($4 == "ok") { ks = ks " " $10; klang = $9 } else xbad++; next }
FILENAME == ARGV[10] { if ($4 == "ok") { pks = pks " " $10 } else xbad++; next }
END {
  printf "%-8s %-34s %10s %9s %10s %8s  %-18s %s\n", "records", "path", "figure", "cpu", "reference", "ratio", "target", "result"
  split("rebuild search show add save rename remove", paths, " ")
  label["rebuild"] = "open + MontaArvore"
  label["search"] = "search, no match (ProcurarClick)"
  label["show"] = "show a snippet (ListaClick)"
  label["add"] = "add a snippet to the big category"
  label["save"] = "save a snippet (AtualizaSnipClick)"
  label["rename"] = "rename among the big category"
  label["remove"] = "remove the big category"
  limit["show"] = 5; limit["add"] = 5; limit["save"] = 5; limit["rename"] = 5
  bound["rebuild"] = 1.5; bound["search"] = 1; bound["remove"] = 1.2
  # The save and the removal keep what they replace; their references do the same.
  bound["save"] = 1.2
  ns = split(sizes, sz, ",")
  for (s = 1; s <= ns; s++) {
    for (p = 1; p <= 7; p++) {
      k = paths[p] "/" sz[s]; r = paths[p] "_ref/" sz[s]
      target = "-"; verdict = ""
      # At a million records the ratios to SQLite are to hold as at 100,000.
      if (sz[s] == 1000000 && (paths[p] == "rebuild" || paths[p] == "search" || paths[p] == "save" || paths[p] == "remove")) {
        target = "<= " bound[paths[p]] "x reference"
        verdict = (k in real && r in real) ? (real[k] <= bound[paths[p]] * real[r] ? "pass" : "FAIL") : "FAIL"
      }
      if (sz[s] == 100000) {
        if (paths[p] in bound) {
          target = "<= " bound[paths[p]] "x reference"
          verdict = (k in real && r in real) ? (real[k] <= bound[paths[p]] * real[r] ? "pass" : "FAIL") : "FAIL"
        } else {
          target = "< " limit[paths[p]] " ms"
          verdict = (k in real) ? (real[k] < limit[paths[p]] ? "pass" : "FAIL") : "FAIL"
        }
      }
      if (!(k in real)) verdict = verdict (verdict == "" ? "" : " ") "(no result: see the log)"
      row(sz[s], label[paths[p]], real[k], cpu[k], real[r], target, verdict)
    }
  }
  # Targets of the figures of the largest library, at 100,000 and at 1,000,000 records.
  t = (largest == 100000 || largest == 1000000)
  m = (largest == 1000000)
  startLimit = m ? 2500 : 400; memLimit = m ? 300 : 150
  ms = median(sms["harness"]); ems0 = median(ems["harness"])
  row(largest, "start-up to the tree (offscreen)", ms, "", ems0, t && !m ? "< 1000 ms" : "-",
      ms == "" ? "(not measured)" : (t && !m ? (ms < 1000 ? "pass" : "FAIL") : ""))
  ms = median(xt); row(largest, "start-up to the tree (real window)", ms, median(xtc), median(et), t ? "<= " startLimit " ms" : "-",
      ms == "" ? "(not measured)" : (t ? (ms <= startLimit ? "pass" : "FAIL") : ""))
  ms = median(xc); row(largest, "click a snippet to its code (" xbytes " B)", ms, median(xcc), "", t ? "<= 16 ms" : "-",
      ms == "" ? "(not measured)" : (t ? (ms <= 16 ? "pass" : "FAIL") : ""))
  ms = median(bc); row(largest, "click a 20 MB snippet to its code", ms, median(bcc), median(pbc), t && !m ? "<= 250 ms" : "-",
      ms == "" ? "(not measured)" : (t && !m ? (ms <= 250 ? "pass" : "FAIL") : ""))
  # Coloured against plain: the typical click within 1.5x, a keystroke within a frame.
  ms = median(xc); ref = median(pc)
  row(largest, "click, coloured (" xlang ") vs plain", ms, "", ref, t ? "<= 1.5x reference" : "-",
      (ms == "" || ref == "") ? "(not measured)" : (t ? (ms <= 1.5 * ref ? "pass" : "FAIL") : ""))
  ms = median(ks); ref = median(pks)
  row(largest, "key in 10,000 lines, edit (" klang ")", ms, "", ref, t ? "<= 16 ms" : "-",
      ms == "" ? "(not measured)" : (t ? (ms <= 16 ? "pass" : "FAIL") : ""))
  mem = median(srss["harness"]); emem = median(erss["harness"])
  row(largest, "peak memory, MB (harness)", mem, "", emem, t ? "< " memLimit " MB" : "-",
      mem == "" ? "(not measured)" : (t ? (mem < memLimit ? "pass" : "FAIL") : ""))
  mem = median(srss["program"]); emem = median(erss["program"])
  row(largest, "peak memory, MB (korvana itself)", mem, "", emem, t ? "< " memLimit " MB" : "-",
      mem == "" ? "(not measured)" : (t ? (mem < memLimit ? "pass" : "FAIL") : ""))
  print ""
  print "References: rebuild = SQLite reading ID, PARENTID, CATEGORIA, DESCRICAO of every record in rid order;"
  print "search = SELECT count(*) ... WHERE CODIGO LIKE ? ESCAPE (SQLite folds ASCII letters, as the program folds A-Z);"
  print "show/add/save/rename/remove = the same"
  print "statement alone on a bare connection with the same durability (rollback journal, synchronous EXTRA);"
  print "start-up and memory = the same program on an empty library; coloured figures = the same run with the"
  print "colours of the code memo off (Realce de sintaxe), the language coloured in brackets. Real window = Xvfb; the cpu column there is"
  print "the process CPU time (to the tree: from process start; for a click: the click alone)."
  if (xbad) print xbad " real-window run(s) failed: see " ARGV[4] "."
  if (failed) print failed " target(s) missed."
}' "$data/results.csv" "$data/startup-$largest.tsv" "$data/startup-empty.tsv" \
  "$data/xvfb-$largest.tsv" "$data/xvfb-big.tsv" "$data/xvfb-empty.tsv" \
  "$data/xvfb-$largest-plain.tsv" "$data/xvfb-big-plain.tsv" "$data/xvfb-keys.tsv" "$data/xvfb-keys-plain.tsv"

# The quick pick (korvana-escolher, and "Ir para..." which uses the same box and rule).
for n in $picks; do
  [ -s "$data/picker-$n.tsv" ] || { echo "$n quick pick: not measured (see the log)"; continue; }
  echo
  awk -F'\t' -v n="$n" '
  function median(list,   a, k, i, j, t) {
    k = split(list, a, " ")
    for (i = 2; i <= k; i++) { t = a[i] + 0; for (j = i - 1; j >= 1 && a[j] + 0 > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    if (k == 0) return ""
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
  }
  function fmt(v) { if (v == "") return "n/a"; return v < 10 ? sprintf("%.3f", v) : sprintf("%.1f", v) }
  function row(what, fig, ref, target, limit, unit,   ratio, verdict) {
    ratio = (fig != "" && ref != "" && ref > 0) ? sprintf("%.2fx", fig / ref) : "-"
    verdict = fig == "" ? "FAIL (no result)" : (unit == "x" ? (ref != "" && fig <= limit * ref ? "pass" : "FAIL") : (fig <= limit ? "pass" : "FAIL"))
    printf "%-8s %-40s %10s %10s %8s  %-20s %s\n", n, what, fmt(fig), fmt(ref), ratio, target, verdict
    if (verdict != "pass") failed++
  }
  $4 == "ok" { v[$1 "/" $2] = v[$1 "/" $2] " " $3; next }
  $4 != "" { bad++ }
  END {
    big = (n == 1000000)
    printf "%-8s %-40s %10s %10s %8s  %-20s %s\n", "records", "quick pick", "figure", "reference", "ratio", "target", "result"
    start = big ? 1000 : 150; key = big ? 50 : 16
    row("process start to the box with results", median(v["start/-"]), median(v["namesref/-"]), "<= " start " ms", start, "ms")
    for (k = 1; k <= 6; k++)
      row("keystroke, " k " letter(s) typed", median(v["typed/" k]), median(v["keyref/" k]), "<= " key " ms", key, "ms")
    worst = ""
    for (k = 1; k <= 6; k++) { m = median(v["fresh/" k]); if (worst == "" || m + 0 > worst + 0) worst = m }
    row("keystroke from the whole list (worst)", worst, "", "<= " key " ms", key, "ms")
    mp = median(v["memory/picker"]); mw = median(v["memory/window"])
    row("peak memory, MB (window = reference)", mp == "" ? "" : mp / 1024, mw == "" ? "" : mw / 1024,
        "<= 1.5x reference", 1.5, "x")
    print "References: start = SQLite alone reading CATEGORIA, DESCRICAO of every record in rowid order;"
    print "keystroke = SQLite counting the names LIKE %l%e%t%; memory = the main window on the same library."
    if (bad) print bad " quick-pick run(s) failed."
    if (failed) print failed " quick-pick target(s) missed."
  }' "$data/picker-$n.tsv"
done
