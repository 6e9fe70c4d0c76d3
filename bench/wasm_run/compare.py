#!/usr/bin/env python3
"""Times this engine's wasm_run against wabt's wasm-interp on the modules
beside this file, as whole processes in interleaved pairs (A B A B ...), and
prints per module the median user time of each and the median of the
pair-by-pair ratios. The two must print the same result line.

    bench/wasm_run/compare.py build/bench/wasm_run/wasm_run [PAIRS]
"""

import os
import statistics
import subprocess
import sys
import tempfile

MODULES = ["loops", "recursion", "sieve"]


def timed(argv):
    """Runs argv to its end; returns (user seconds, stdout)."""
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.stdout.close()
    if status != 0:
        sys.exit(f"{argv[0]} failed: {out.decode(errors='replace')}")
    return usage.ru_utime, out.decode().strip()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    ours = sys.argv[1]
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    here = os.path.dirname(os.path.abspath(__file__))
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores; {pairs} pairs per module")
    print(f"{'module':<10} {'ours s':>8} {'wasm-interp s':>14} {'ratio':>7}")
    with tempfile.TemporaryDirectory() as tmp:
        for name in MODULES:
            wasm = os.path.join(tmp, name + ".wasm")
            subprocess.run(["wat2wasm", os.path.join(here, name + ".wat"), "-o", wasm], check=True)
            a_argv = [ours, wasm]
            b_argv = ["wasm-interp", wasm, "--run-all-exports"]
            _, a_line = timed(a_argv)  # warm-up, and the lines to compare
            _, b_line = timed(b_argv)
            if a_line != b_line:
                sys.exit(f"{name}: results differ: {a_line!r} / {b_line!r}")
            a_times, b_times, ratios = [], [], []
            for _ in range(pairs):
                a, _ = timed(a_argv)
                b, _ = timed(b_argv)
                a_times.append(a)
                b_times.append(b)
                ratios.append(b / a if a > 0 else float("inf"))
            print(f"{name:<10} {statistics.median(a_times):>8.3f} {statistics.median(b_times):>14.3f} "
                  f"{statistics.median(ratios):>6.1f}x")


if __name__ == "__main__":
    main()
