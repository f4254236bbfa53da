#!/usr/bin/env python3
"""Turns the JSON of `orvane-bench --orvane_threads=N` into a table and a chart of every
routine on one thread and on N, side by side, with the goals for threads.

    build/bench/orvane-bench --orvane_threads=all --benchmark_out=t.json \\
        --benchmark_out_format=json
    scripts/bench-threads.py t.json -o docs/bench-threads.svg --table docs/bench-threads.md

Every row is timed on the wall clock, the median of its repetitions. Each row's floor is the
copy of the same image the bench makes between the row's own calls, on as many threads as the
row (counter "copy_real_us"). The goals, on two cores:
  - routines bound by arithmetic (the 5x5 and 7x7, every plain form, the classic routines):
    on N threads at most 0.55 times their one-thread time;
  - routines near the memory floor (the packed 3x3, GaussianBlur and Sharpen, and any row that
    on one thread takes at most 1.5 times the copy beside it, as the plain 3x3 forms, which
    run the packed bodies, do): on N threads within 1.5 times a copy on N threads. Such a row
    cannot halve its time when the copy itself does not: on two cores of a shared machine a
    copy on two threads takes about 0.7 times one;
  - an image too small to split (64 x 64): on N threads at most 1.1 times one thread;
  - the plain forms of the slot routines on N threads at most 0.5 times filter2D on OpenCV's
    default thread count. The classic routines (Scanline, PixelPtr, MMXFixed) are the
    benchmark's scalar yardsticks, several times filter2D on one thread: they are held to the
    speed-up alone.
A run whose load average (the context's, at its start) was above 1 is refused, since the
threads would share the cores with whatever ran: --allow-noisy draws it anyway, marked.

The SVG is written by hand, so nothing beyond Python 3 is needed.
"""
import argparse
import json
import re
import statistics
import sys
from collections import defaultdict
from xml.sax.saxutils import escape

NAME = re.compile(r"^(?P<image>[^/]+)/(?P<routine>[^/]+)/(?P<kernel>[^/]+)/(?P<form>.+)"
                  r"/threads:(?P<threads>\d+)(/real_time)?$")
MEMORY_BOUND = {"Convolve3x3Unit", "Convolve3x3Shift", "GaussianBlur", "Sharpen"}
CLASSIC = {"Scanline", "PixelPtr", "MMXFixed"}
SPEEDUP_GOAL = 0.55
COPY_GOAL = 1.5
SMALL_GOAL = 1.1
FILTER2D_GOAL = 0.5


def load(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    times = defaultdict(list)
    copies = defaultdict(list)
    for b in data.get("benchmarks", []):
        if b.get("error_occurred") or b.get("run_type") == "aggregate":
            continue
        m = NAME.match(b.get("run_name", b["name"]))
        if not m:
            continue
        key = (m["image"], m["routine"], m["kernel"], m["form"], int(m["threads"]))
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        times[key].append(b["real_time"] * scale)
        if b.get("copy_real_us"):
            copies[key].append(b["copy_real_us"] * 1e-3)
    medians = {k: statistics.median(v) for k, v in times.items()}
    floors = {k: statistics.median(v) for k, v in copies.items()}
    return medians, floors, data.get("context", {})


def rows(medians, floors):
    """One row per routine, kernel and form of each image: its one-thread and N-thread times."""
    counts = defaultdict(set)
    for image, routine, kernel, form, threads in medians:
        counts[(image, routine, kernel, form)].add(threads)
    out = []
    for (image, routine, kernel, form), threads in counts.items():
        many = max(threads)
        one = medians.get((image, routine, kernel, form, 1))
        if one is None or many == 1:
            continue
        key = (image, routine, kernel, form, many)
        out.append({"image": image, "routine": routine, "kernel": kernel, "form": form,
                    "threads": many, "one": one, "many": medians[key],
                    "copy_one": floors.get((image, routine, kernel, form, 1)),
                    "copy_many": floors.get(key)})
    return out


def judge(row, peers):
    """The goal a row is held to, and whether it met it."""
    ratio = row["many"] / row["one"]
    if row["form"] == "opencv":
        return "peer", None
    if row["image"].endswith("64x64"):
        return f"<= {SMALL_GOAL}x one thread", ratio <= SMALL_GOAL
    verdicts = []
    at_floor = (row["routine"] in MEMORY_BOUND and row["form"].startswith("packed/")) or (
        row["copy_one"] and row["one"] <= COPY_GOAL * row["copy_one"])
    if at_floor:
        if not row["copy_many"]:
            return "no copy beside it", None
        goal = f"<= {COPY_GOAL}x copy on {row['threads']}"
        met = row["many"] / row["copy_many"] <= COPY_GOAL
    else:
        goal = f"<= {SPEEDUP_GOAL}x one thread"
        met = ratio <= SPEEDUP_GOAL
    verdicts.append(met)
    peer = peers.get((row["image"], row["kernel"]))
    if row["form"].startswith("plain/") and row["routine"] not in CLASSIC and peer:
        goal += f", <= {FILTER2D_GOAL}x filter2D"
        verdicts.append(row["many"] / peer["many"] <= FILTER2D_GOAL)
    return goal, all(verdicts)


def table(all_rows, context):
    peers = {(r["image"], r["kernel"]): r for r in all_rows if r["form"] == "opencv"}
    load_avg = context.get("load_avg", [])
    lines = [f"# Threads: one and {max((r['threads'] for r in all_rows), default=1)}, "
             "wall clock, medians", "",
             f"Load average at the start: {', '.join(f'{x:.2f}' for x in load_avg) or 'unknown'}"
             f"; {context.get('num_cpus', '?')} processors; host {context.get('host_name', '?')}"
             f", {context.get('date', '?')}.", ""]
    for image in sorted({r["image"] for r in all_rows}):
        mine = sorted((r for r in all_rows if r["image"] == image),
                      key=lambda r: (r["form"] == "opencv", r["routine"], r["kernel"], r["form"]))
        copies = [r["copy_one"] for r in mine if r["copy_one"]]
        copies_many = [r["copy_many"] for r in mine if r["copy_many"]]
        lines += [f"## {image}", ""]
        if copies:
            lines += [f"Copy of the image beside the rows, median: {statistics.median(copies):.3f}"
                      f" ms on one thread, {statistics.median(copies_many):.3f} ms on "
                      f"{mine[0]['threads']}.", ""]
        lines += ["| routine | kernel | form | 1 thread ms | N threads ms | N / 1 | x copy on N "
                  "| x filter2D on N (1) | goal | met |",
                  "|---|---|---|---:|---:|---:|---:|---:|---|---|"]
        for r in mine:
            goal, met = judge(r, peers)
            peer = peers.get((image, r["kernel"]))
            versus = "" if not peer or r["form"] == "opencv" else (
                f"{r['many'] / peer['many']:.2f} ({r['one'] / peer['one']:.2f})")
            over_copy = f"{r['many'] / r['copy_many']:.2f}" if r["copy_many"] else ""
            lines.append(
                f"| {r['routine']} | {r['kernel']} | {r['form']} | {r['one']:.3f} | "
                f"{r['many']:.3f} ({r['threads']}) | {r['many'] / r['one']:.2f} | {over_copy} | "
                f"{versus} | {goal} | {'' if met is None else 'yes' if met else 'NO'} |")
        lines.append("")
    return "\n".join(lines)


def svg(all_rows, noisy):
    """Per image, each row's two bars: one thread and N, as multiples of the one-thread copy."""
    groups = []
    for image in sorted({r["image"] for r in all_rows}):
        mine = [r for r in all_rows if r["image"] == image and r["copy_one"]]
        mine.sort(key=lambda r: (r["form"] == "opencv", r["routine"], r["kernel"], r["form"]))
        if mine:
            groups.append((image, mine))
    bar, gap, left, width = 9, 8, 330, 520
    height = 70 + sum(30 + len(g) * (2 * bar + gap) for _, g in groups)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{left + width + 60}" '
           f'height="{height}" font-family="sans-serif" font-size="11">',
           '<rect width="100%" height="100%" fill="white"/>',
           f'<text x="10" y="20" font-size="14">Each routine on one thread (grey) and on all '
           f'cores (blue), as a multiple of copying the image on one thread{" (NOISY RUN)" if noisy else ""}</text>',
           '<text x="10" y="38" fill="#555">The black tick: a copy on as many threads as the blue '
           'bar. Shorter is faster.</text>']
    y = 60
    for image, rows_ in groups:
        # Each image on a scale of its own: a tiny image's copy is short beside any call.
        scale_max = max(max(r["one"], r["many"]) / r["copy_one"] for r in rows_)
        out.append(f'<text x="10" y="{y + 12}" font-weight="bold">{escape(image)} (bars to '
                   f'scale within the image)</text>')
        y += 24
        for r in rows_:
            label = f"{r['routine']} {r['kernel']} {r['form']}"
            out.append(f'<text x="{left - 6}" y="{y + bar + 3}" text-anchor="end">'
                       f'{escape(label)}</text>')
            for i, (value, colour) in enumerate(((r["one"], "#999"), (r["many"], "#2a6fb0"))):
                w = width * value / r["copy_one"] / scale_max
                out.append(f'<rect x="{left}" y="{y + i * bar}" width="{w:.1f}" height="{bar - 1}" '
                           f'fill="{colour}"/>')
                out.append(f'<text x="{left + w + 4:.1f}" y="{y + i * bar + bar - 2}" '
                           f'font-size="9">{value / r["copy_one"]:.2f}</text>')
            if r["copy_many"]:
                x = left + width * r["copy_many"] / r["copy_one"] / scale_max
                out.append(f'<line x1="{x:.1f}" x2="{x:.1f}" y1="{y + bar}" y2="{y + 2 * bar}" '
                           'stroke="black" stroke-width="2"/>')
            y += 2 * bar + gap
        y += 6
    out.append("</svg>")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results")
    parser.add_argument("-o", "--output", help="the SVG to write")
    parser.add_argument("--table", help="the Markdown table to write (default: print it)")
    parser.add_argument("--allow-noisy", action="store_true",
                        help="draw a run whose load average was above 1, marked as such")
    args = parser.parse_args()
    medians, floors, context = load(args.results)
    all_rows = rows(medians, floors)
    if not all_rows:
        sys.exit(f"{args.results}: no thread rows (run the bench with --orvane_threads=N)")
    load_avg = context.get("load_avg", [0])
    noisy = bool(load_avg) and load_avg[0] > 1
    if noisy and not args.allow_noisy:
        sys.exit(f"{args.results}: the load average was {load_avg[0]:.2f} at the start, above 1:"
                 " the threads shared the cores with other work. Run it again on a quiet "
                 "machine, or pass --allow-noisy to draw it marked.")
    text = table(all_rows, context)
    if args.table:
        with open(args.table, "w", encoding="utf-8") as f:
            f.write(text + "\n")
    else:
        print(text)
    if args.output:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(svg(all_rows, noisy) + "\n")


if __name__ == "__main__":
    main()
