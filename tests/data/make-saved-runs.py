#!/usr/bin/env python3
"""Writes the console's saved-run fixtures in saved-runs/ from baseline.json, a real saved run:

    orvane-convolution-console --repetitions 10 --runs 7,6,8,1 --form packed/avx2 \\
        --save saved-runs/baseline.json jpeg/color.jpg

old-schema.json is kept as the console's --json wrote it before runs were saved. Rerun this
script after remaking baseline.json.
"""
import copy
import json
import os
import statistics

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "saved-runs")


def load(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return json.load(f)


def write(name, text):
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as f:
        f.write(text)


def dump(document):
    return json.dumps(document, indent=1) + "\n"


def run(document, label):
    return next(r for r in document["runs"] if r["label"] == label)


def scale(document, label, factor):
    """Every repetition of a run times factor, its summary made to agree."""
    r = run(document, label)
    r["repetitions_us"] = [round(t * factor, 3) for t in r["repetitions_us"]]
    times = r["repetitions_us"]
    r["median_us"] = round(statistics.median(times), 3)
    r["min_us"] = min(times)
    r["mean_us"] = round(statistics.mean(times), 3)
    r["stddev_us"] = round(statistics.stdev(times), 3)


base = load("baseline.json")

differs = copy.deepcopy(base)
run(differs, "5x5 Blur=")["output_crc32"] ^= 1
write("output-differs.json", dump(differs))

slower = copy.deepcopy(base)
scale(slower, "Gaussian Blur=", 1.5)
write("slower.json", dump(slower))

elsewhere = copy.deepcopy(base)
elsewhere["machine"].update(cpu="Example 16-core", host="elsewhere", logical_cpus=16,
                            usable_cpus=16, kernel="Linux 6.9.0")
elsewhere["machine"]["cpu_flags"] += ["avx512f", "avx512bw"]
elsewhere["program"]["revision"] = "0123abc"
elsewhere["image"].update(name="image.jpg", path="image.jpg", width=2560, height=1600,
                          crc32=123456789)
elsewhere["threads"] = 4
for r in elsewhere["runs"]:
    r["output_crc32"] ^= 1
write("elsewhere.json", dump(elsewhere))

# Files that must be refused, each with one message.
text = open(os.path.join(HERE, "baseline.json"), encoding="utf-8").read()
write("empty.json", "")
write("truncated.json", text[: len(text) // 2])
newer = copy.deepcopy(base)
newer["schema"]["version"] = 2
write("newer-schema.json", dump(newer))
median = copy.deepcopy(base)
run(median, "MMX=")["median_us"] = 1.0
write("edited-median.json", dump(median))
hexadecimal = copy.deepcopy(base)
run(hexadecimal, "MMX=")["output_crc32"] = format(run(base, "MMX=")["output_crc32"], "08x")
write("edited-crc-as-text.json", dump(hexadecimal))
no_machine = copy.deepcopy(base)
del no_machine["machine"]
write("no-machine.json", dump(no_machine))
write("google-benchmark.json", dump({
    "context": {"date": "2024-05-01T12:00:00+00:00", "host_name": "example", "num_cpus": 2,
                "library_build_type": "release"},
    "benchmarks": [{"name": "BM_Copy", "run_type": "iteration", "iterations": 1000,
                    "real_time": 12.5, "cpu_time": 12.4, "time_unit": "us"}]}))
