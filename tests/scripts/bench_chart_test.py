#!/usr/bin/env python3
"""scripts/bench-chart.py on small runs of its input: a quiet run is charted, with the copy's
time and the load in its header; a run with one row's copies slow, or a loaded machine, is
refused with a message and status 1 (but for copies beside rows of twenty copies and more), and
--allow-noisy writes it marked; AVX2 and AVX-512 are held to each other, the widths below them
not."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "bench-chart.py")


def row(name, ms, copy_ms, load):
    return {"name": name, "run_name": name, "run_type": "iteration", "time_unit": "ms",
            "cpu_time": ms, "real_time": ms, "copy_cpu_us": copy_ms * 1e3,
            "copy_real_us": copy_ms * 1e3, "load1": load}


def run_of(load_start=0.03, load=1.02, slow_copy=1.0, slow_row_ms=1.2):
    rows = [row("photo/Copy/none/CopyFrom", 1.0, 1.0, load)]
    for i, routine in enumerate(["Convolve3x3Unit/HP1", "Convolve3x3Unit/MeanRemoval",
                                 "Sharpen/HP1"]):
        copy = 1.0 * (slow_copy if i == 2 else 1.0)
        ms = slow_row_ms if i == 2 else 1.2
        rows.append(row(f"photo/{routine}/packed/avx2", ms, copy, load))
    return {"context": {"load_start": str(load_start), "photo_size": "64x64"}, "benchmarks": rows}


class BenchChart(unittest.TestCase):
    def chart(self, run, *flags):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "r.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(run, f)
            table = os.path.join(folder, "t.md")
            done = subprocess.run([sys.executable, SCRIPT, path, "-o",
                                   os.path.join(folder, "c.svg"), "--table", table, *flags],
                                  capture_output=True, text=True, check=False)
            text = open(table, encoding="utf-8").read() if os.path.exists(table) else None
            return done, text

    def test_a_quiet_run_is_charted_with_copy_and_load(self):
        done, text = self.chart(run_of())
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Copy row 1.000 ms", text)
        self.assertIn("load 0.03 at the start, 1.02 at most", text)
        self.assertNotIn("Not a quiet run", text)

    def test_noisy_runs_are_refused(self):
        cases = {"a row's copies slow": run_of(slow_copy=1.6),
                 "loaded before the run": run_of(load_start=1.2),
                 "loaded during the run": run_of(load=2.1)}
        for name, run in cases.items():
            with self.subTest(name):
                done, text = self.chart(run)
                self.assertEqual(done.returncode, 1)
                self.assertIn("not a quiet run", done.stderr)
                self.assertIsNone(text)
                done, text = self.chart(run, "--allow-noisy")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn("Not a quiet run", text)

    def test_the_widths_are_held_to_each_other_below_avx512_alone(self):
        # A catalogue kernel on two widths. Below AVX-512 neither is held to the other (SSE4
        # is half AVX2's vector); AVX2 may take at most 1.5 times AVX-512's time, and AVX-512
        # at most 1.1 times AVX2's, the noise.
        def catalogue(times):
            run = run_of()
            run["benchmarks"] += [row(f"photo/Preset3x3/K05d16/packed/{width}", ms, 1.0, 1.02)
                                  for width, ms in times.items()]
            return run
        narrower = "photo Preset3x3 K05d16 packed/avx2 (\u2264 1.5x packed/avx512)"
        slower = "photo Preset3x3 K05d16 packed/avx512 (packed/avx512 \u2264 1.1x packed/avx2)"
        cases = {"avx2 widest": ({"sse4": 2.4, "avx2": 1.2}, []),
                 "avx2 at twice avx512": ({"avx2": 2.4, "avx512": 1.2}, [narrower]),
                 "avx512 slower than avx2": ({"avx2": 1.0, "avx512": 1.2}, [slower]),
                 "avx512 slower within the noise": ({"avx2": 1.0, "avx512": 1.08}, [])}
        for name, (times, missed) in cases.items():
            with self.subTest(name):
                done, text = self.chart(catalogue(times))
                self.assertEqual(done.returncode, 0, done.stderr)
                goals = next(l for l in text.splitlines() if l.startswith("Goals:"))
                for verdict in (narrower, slower):
                    self.assertEqual(verdict in goals, verdict in missed, goals)

    def test_copies_at_the_limit_pass(self):
        done, _ = self.chart(run_of(slow_copy=1.5, load_start=1.0, load=2.0))
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_copies_beside_rows_of_twenty_copies_and_more_are_not_checked(self):
        # The copy after a long call finds the caches moved on. A row just under twenty copies
        # is still checked.
        for ms, refused in ((20.0, False), (19.9, True)):
            with self.subTest(ms):
                done, _ = self.chart(run_of(slow_copy=1.8, slow_row_ms=ms))
                self.assertEqual(done.returncode, 1 if refused else 0, done.stderr)


if __name__ == "__main__":
    unittest.main()
