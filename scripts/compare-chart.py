#!/usr/bin/env python3
"""Draws two or more runs saved by the console benchmark (orvane-convolution-console --save)
side by side as an SVG chart: one group of bars per benchmark run (its label), one bar per
saved file, the length the median time per call on a log scale, a whisker from the fastest
call to the 90th percentile, and beside each bar its median as a multiple of the first file's.

    scripts/compare-chart.py before.json after.json [more.json ...] -o compare.svg

Whether a difference is real is --compare's question (a test on the repetitions); the chart
shows sizes. The SVG is written by hand, so nothing beyond Python 3 is needed.
"""
import argparse
import json
import math
import sys
from xml.sax.saxutils import escape

PROGRAM = "orvane-convolution-console"
VERSION = 1
COLOURS = ["#2b6cb0", "#dd6b20", "#38a169", "#805ad5", "#d53f8c", "#718096"]


def refuse(path, what):
    """One line naming the file, and exit status 2, as the console gives."""
    print(f"{path}: {what}", file=sys.stderr)
    sys.exit(2)


def load(path):
    """The saved run, or a one-line message for anything else."""
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except FileNotFoundError:
        refuse(path, "no such file")
    except IsADirectoryError:
        refuse(path, "is a directory")
    except (OSError, UnicodeDecodeError) as error:
        refuse(path, f"cannot be read ({error})")
    except json.JSONDecodeError as error:
        refuse(path, f"truncated or not JSON ({error.msg} at byte {error.pos})")
    schema = data.get("schema") if isinstance(data, dict) else None
    if not isinstance(schema, dict) or schema.get("name") != PROGRAM:
        refuse(path, f"not a saved run of {PROGRAM}")
    if schema.get("version") != VERSION:
        refuse(path, f"schema version {schema.get('version')}; this script reads {VERSION}")
    runs = data.get("runs")
    if not isinstance(runs, list) or not all(
            isinstance(run, dict) and isinstance(run.get("label"), str)
            and isinstance(run.get("median_us"), (int, float))
            and isinstance(run.get("repetitions_us"), list) and run["repetitions_us"]
            for run in runs):
        refuse(path, "a run without its label, median or repetitions")
    return data


def quantile(values, q):
    ordered = sorted(values)
    position = (len(ordered) - 1) * q
    low = math.floor(position)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (position - low)


def legend_text(path, data):
    machine = data.get("machine", {})
    return (f"{path}: {machine.get('cpu', '?')}, {data.get('form', '?')}, "
            f"{data.get('threads', '?')} thread(s), {data.get('image', {}).get('name', '?')}, "
            f"{data.get('date', '')[:16].replace('T', ' ')}")


def ticks_between(lo, hi):
    ticks = []
    decade = 10 ** math.floor(math.log10(lo))
    while decade <= hi:
        for step in (1, 2, 5):
            if lo <= step * decade <= hi:
                ticks.append(step * decade)
        decade *= 10
    return ticks


def nice(value, below):
    """The 1, 2 or 5 times a power of ten next below (or above) value."""
    decade = 10 ** math.floor(math.log10(value))
    steps = [decade * s for s in (1, 2, 5, 10)]
    return max(s for s in steps if s <= value) if below else min(s for s in steps if s >= value)


def number(value):
    return f"{value:.3g}" if value < 1000 else f"{value:,.0f}"


def svg(paths, documents):
    labels = []
    for data in documents:
        for run in data["runs"]:
            if run["label"] not in labels:
                labels.append(run["label"])
    # The first run of a label in each file.
    runs = [{run["label"]: run for run in reversed(data["runs"])} for data in documents]
    lows = [min(run["repetitions_us"]) for by_label in runs for run in by_label.values()]
    highs = [quantile(run["repetitions_us"], 0.9) for by_label in runs for run in by_label.values()]
    lo = nice(max(min(lows), 1e-3), below=True)
    hi = nice(max(highs), below=False)
    left, plot_w, right = 150, 560, 150
    bar_h, group_gap = 14, 12
    head = 62 + 16 * len(paths)
    width = left + plot_w + right

    def x_of(us):
        us = min(max(us, lo), hi)
        return left + plot_w * (math.log(us) - math.log(lo)) / (math.log(hi) - math.log(lo))

    body = []
    y = head
    for label in labels:
        body.append(f'<text x="{left - 8}" y="{y + bar_h * len(paths) / 2 + 4:.1f}" '
                    f'class="label" text-anchor="end">{escape(label)}</text>')
        first = runs[0].get(label)
        for i, by_label in enumerate(runs):
            run = by_label.get(label)
            by = y + i * bar_h
            if run is None:
                body.append(f'<text x="{left + 4}" y="{by + bar_h - 3}" class="value">'
                            f"not in {escape(paths[i])}</text>")
                continue
            median = run["median_us"]
            times = run["repetitions_us"]
            low, high = min(times), quantile(times, 0.9)
            colour = COLOURS[i % len(COLOURS)]
            body.append(f'<rect x="{left}" y="{by + 1}" width="{x_of(median) - left:.1f}" '
                        f'height="{bar_h - 3}" fill="{colour}"><title>{escape(paths[i])}: '
                        f"median {median:.3f} us, fastest {low:.3f} us, 90th percentile "
                        f"{high:.3f} us, {len(times)} calls</title></rect>")
            mid = by + 1 + (bar_h - 3) / 2
            body.append(f'<line x1="{x_of(low):.1f}" y1="{mid:.1f}" x2="{x_of(high):.1f}" '
                        f'y2="{mid:.1f}" class="whisker"/>')
            text = f"{number(median)} us"
            if i > 0 and first is not None and first["median_us"] > 0:
                text += f"  \u00d7{median / first['median_us']:.2f}"
            body.append(f'<text x="{max(x_of(median), x_of(high)) + 4:.1f}" y="{by + bar_h - 3}" '
                        f'class="value">{escape(text)}</text>')
        y += bar_h * len(paths) + group_gap
    height = y + 24

    grid = []
    for t in ticks_between(lo, hi):
        gx = x_of(t)
        grid.append(f'<line x1="{gx:.1f}" y1="{head - 6}" x2="{gx:.1f}" y2="{y - group_gap + 4}" '
                    f'class="grid"/>')
        grid.append(f'<text x="{gx:.1f}" y="{y + 8}" class="tick" text-anchor="middle">'
                    f"{number(t)}</text>")
    grid.append(f'<text x="{left + plot_w / 2}" y="{y + 20}" class="tick" '
                f'text-anchor="middle">microseconds per call (log scale)</text>')

    legend = []
    for i, (path, data) in enumerate(zip(paths, documents)):
        ly = 46 + 16 * i
        legend.append(f'<rect x="10" y="{ly - 9}" width="12" height="10" '
                      f'fill="{COLOURS[i % len(COLOURS)]}"/><text x="28" y="{ly}" '
                      f'class="legend">{escape(legend_text(path, data))}</text>')

    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="0 0 {width} {height}" font-family="DejaVu Sans, Arial, sans-serif">
<style>
 .title {{ font-size: 14px; font-weight: bold; }}
 .sub, .legend {{ font-size: 10.5px; fill: #4a5568; }}
 .label {{ font-size: 11px; }}
 .value {{ font-size: 9.5px; fill: #2d3748; }}
 .tick {{ font-size: 9px; fill: #4a5568; }}
 .grid {{ stroke: #e2e8f0; stroke-width: 1; }}
 .whisker {{ stroke: #1a202c; stroke-width: 1; }}
</style>
<rect width="100%" height="100%" fill="white"/>
<text x="10" y="18" class="title">Median time per call of each benchmark run (shorter is faster)</text>
<text x="10" y="32" class="sub">One bar per saved run; whisker: fastest call to the 90th percentile; \u00d7: median as a multiple of the first file's.</text>
{''.join(legend)}
{''.join(grid)}
{''.join(body)}
</svg>
"""


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("saved", nargs="+", help="runs saved by orvane-convolution-console --save")
    parser.add_argument("-o", "--output", default="compare.svg", help="the SVG to write")
    args = parser.parse_args(argv)
    if len(args.saved) < 2:
        parser.error("give at least two saved runs")
    documents = [load(path) for path in args.saved]
    text = svg(args.saved, documents)
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
