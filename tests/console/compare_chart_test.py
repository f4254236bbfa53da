#!/usr/bin/env python3
"""scripts/compare-chart.py on the saved-run fixtures: a well-formed SVG with a bar per run
and file, each after the first marked with its ratio to the first; a file it cannot read
refused with one line and exit status 2."""
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCRIPT = os.path.join(ROOT, "scripts", "compare-chart.py")
SAVED = os.path.join(ROOT, "tests", "data", "saved-runs")
SVG = "{http://www.w3.org/2000/svg}"


def chart(*names):
    with tempfile.TemporaryDirectory() as folder:
        output = os.path.join(folder, "chart.svg")
        done = subprocess.run([sys.executable, SCRIPT, *[os.path.join(SAVED, n) for n in names],
                               "-o", output], capture_output=True, text=True)
        svg = open(output, encoding="utf-8").read() if os.path.exists(output) else None
    return done, svg


class CompareChart(unittest.TestCase):
    def test_a_bar_per_run_and_file(self):
        done, svg = chart("baseline.json", "slower.json", "elsewhere.json")
        self.assertEqual(done.returncode, 0, done.stderr)
        root = ElementTree.fromstring(svg)
        bars = [r for r in root.iter(SVG + "rect") if r.find(SVG + "title") is not None]
        self.assertEqual(len(bars), 4 * 3)
        texts = [t.text for t in root.iter(SVG + "text")]
        self.assertIn("Gaussian Blur=", texts)
        self.assertTrue(any(t.startswith("slower.json") or "/slower.json:" in t for t in texts))
        self.assertTrue(any(t.endswith("\u00d71.50") for t in texts), texts)

    def test_a_file_it_cannot_read(self):
        for name in ("truncated.json", "google-benchmark.json", "old-schema.json", "missing.json"):
            with self.subTest(name):
                done, svg = chart("baseline.json", name)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
                self.assertIn(name + ": ", done.stderr)
                self.assertIsNone(svg)


if __name__ == "__main__":
    unittest.main()
