#!/usr/bin/env python3
"""Turns the JSON of bench/orvane-bench (--benchmark_out=FILE --benchmark_out_format=json)
into a chart of every routine's median time as a ratio to the copy of the same image, with
the speed goals as reference lines, and prints the same figures as a Markdown table.

Each row's floor is the copy the benchmark makes between that row's own calls (its counters
"copy_cpu_us" and "copy_real_us"), or the Copy row's time where a row has none. Comparisons
between rows (to filter2D, between widths) compare their ratios to their own floors, so a
stretch in which the shared machine ran slower or faster cancels out of them.

    scripts/bench-chart.py results.json -o docs/bench.svg [--table docs/bench.md] [--time cpu|real]
                           [--allow-noisy]

A run is refused (a message, exit status 1, nothing written) when the machine was not quiet:
a row whose copies ran more than NOISY_COPY_FACTOR times slower than the median of all rows'
copies on its image (the copy is the same work every time, so its time is the machine's speed),
rows that take LONG_ROW_FACTOR copies or more left out (below), or a load average above MAX_LOAD before the run ("load_start") or, less the bench's own thread,
at the end of any row (its counter "load1"). --allow-noisy writes it all the same, and says so
in the table. The table's headers give the copy's time and the load.

The SVG is written by hand, so nothing beyond Python 3 is needed.
"""
import argparse
import json
import math
import re
import statistics
import sys
from collections import defaultdict
from xml.sax.saxutils import escape

# Forms read "<kind>/<width>": the packed 16-bit lanes or the plain 32-bit forms, on no
# vectors ("emulated", "scalar") or on one vector width.
WIDTHS = ["ssse3", "sse4", "avx2", "avx512"]
PACKED_FORMS = ["packed/emulated"] + [f"packed/{w}" for w in WIDTHS]
PLAIN_FORMS = ["plain/scalar"] + [f"plain/{w}" for w in WIDTHS]

# Chart groups: (title, goal ratio or None, [(routine, kernel), ...] our rows, peer kernel).
# Rows list the routine and kernel as in the benchmark names; every form found is shown.
GROUPS = [
    ("3x3 \u201cMean removal high pass\u201d, divisor 1 (unit)", 1.5,
     [("Convolve3x3Unit", "MeanRemoval"), ("PixelPtr", "MeanRemoval"),
      ("Scanline", "MeanRemoval"), ("MMXFixed", "MeanRemoval")], "MeanRemoval"),
    ("3x3 \u201cHP1 high pass\u201d, divisor 1 (unit)", 1.5,
     [("Convolve3x3Unit", "HP1"), ("PixelPtr", "HP1")], "HP1"),
    ("3x3 \u201cGaussian low pass\u201d, divisor 16 (shift)", 1.5,
     [("Convolve3x3Shift", "GaussianLowPass"), ("Convolve3x3Divide", "GaussianLowPass"),
      ("PixelPtr", "GaussianLowPass")], "GaussianLowPass"),
    ("GaussianBlur (fixed 1 2 1 binomial)", 1.3,
     [("GaussianBlur", "GaussianLowPass")], "GaussianLowPass"),
    ("Sharpen (fixed, the HP1 kernel)", 1.3, [("Sharpen", "HP1")], "HP1"),
    ("5x5 preset 1, binomial /256 (shift)", 2.5,
     [("Convolve5x5Shift", "Binomial5"), ("Convolve5x5Divide", "Binomial5")], "Binomial5"),
    ("5x5 preset 4, Laplacian (unit)", 2.5, [("Convolve5x5Unit", "Laplacian5")], "Laplacian5"),
    ("7x7 binomial /4096 (divide)", None, [("Convolve7x7Divide", "Binomial7")], "Binomial7"),
]

# The plain forms' goal: at most this share of filter2D's time on the same kernel; and the
# second widest x86 width's: at most this many times the widest's time, for every form held
# to a goal.
PLAIN_SHARE_OF_FILTER2D = 0.3
NARROWER_WIDTH_FACTOR = 1.5
# And the widest no slower than the width below it beyond the noise: at most this many times
# its time (the repetitions of one row spread by up to about a tenth in a quiet run).
WIDEST_OVER_NARROWER = 1.1

# Routines whose lane forms the goal applies to, and the plain forms held to filter2D.
GOAL_ROUTINES = {"Convolve3x3Unit", "Convolve3x3Shift", "Convolve5x5Unit", "Convolve5x5Shift",
                 "GaussianBlur", "Sharpen"}
PLAIN_ROUTINES = GOAL_ROUTINES | {"Convolve3x3Divide", "Convolve5x5Divide", "Convolve7x7Divide"}

# A quiet run: no row's copies slower than this many times the image's median copy, and a load
# average of at most MAX_LOAD besides the bench's own thread.
NOISY_COPY_FACTOR = 1.5
MAX_LOAD = 1.0
# A copy made beside a row that takes this many times the image's median copy or more follows a
# call long enough for the caches to have moved on: where an image and its output nearly fill the
# last level, as the photograph's 33 MB do the 32 MB of the 15-core AMD EPYC, others' work takes
# the cache during such a call, and the copy beside it reads from memory. There the copies grew
# with their rows' times, one run to the next (a median copy of 0.46 ms; up to 0.61 ms beside the
# rows under 5 ms, 0.59-0.74 beside those of 15 to 45 ms, 0.76-0.87 beside those of 45 ms to 1 s),
# on the photograph only: a state of the cache, not a machine slowed. Such rows are the scalar
# code and the emulations, held to no goal; their copies are not checked.
LONG_ROW_FACTOR = 20


def form_order(form):
    order = PLAIN_FORMS + ["packed/fixed"] + PACKED_FORMS + ["opencv"]
    return order.index(form) if form in order else len(order)


def load(path, time_field):
    """{image: {(routine, kernel, form): median time in ms}}, the same of the copies made
    beside each row (where the row has them), and the context."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    medians = {}
    samples = defaultdict(list)
    floor_medians = {}
    floor_samples = defaultdict(list)
    floor_field = "copy_" + time_field.split("_")[0] + "_us"
    loads = defaultdict(list)
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        # Rows with a minimum time of their own carry it as a last part: "/min_time:0.100".
        parts = [p for p in b.get("run_name", b["name"]).split("/")
                 if not p.startswith("min_time:")]
        if len(parts) < 4:
            continue
        key = (parts[0], parts[1], parts[2], "/".join(parts[3:]))
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        value = b[time_field] * scale
        floor = b.get(floor_field)
        if b.get("run_type") != "aggregate" and "load1" in b:
            loads[key[0]].append(b["load1"])
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[key] = value
                if floor:
                    floor_medians[key] = floor * 1e-3
        else:
            samples[key].append(value)
            if floor:
                floor_samples[key].append(floor * 1e-3)
    # Without repetitions there is no median row: take the median of what was run.
    for key, values in samples.items():
        medians.setdefault(key, statistics.median(values))
    for key, values in floor_samples.items():
        floor_medians.setdefault(key, statistics.median(values))
    images = defaultdict(dict)
    floors = defaultdict(dict)
    for (image, routine, kernel, form), value in medians.items():
        images[image][(routine, kernel, form)] = value
        copy = floor_medians.get((image, routine, kernel, form))
        if copy:
            floors[image][(routine, kernel, form)] = copy
    context = dict(data.get("context", {}))
    context["loads"] = loads
    return images, floors, context


def quiet_run_problems(images, floors, context):
    """What makes the run not a quiet one, a line each; empty for a quiet run."""
    problems = []
    start = context.get("load_start")
    if start is not None and float(start) > MAX_LOAD:
        problems.append(f"the load average was {float(start):.2f} when the run started "
                        f"(at most {MAX_LOAD:g})")
    for image in image_order(images):
        loads = [v for v in context.get("loads", {}).get(image, []) if v >= 0]
        if loads and max(loads) - 1 > MAX_LOAD:
            problems.append(f"{image}: the load average reached {max(loads):.2f} at the end of a "
                            f"row ({max(loads) - 1:.2f} besides the bench; at most {MAX_LOAD:g})")
        copies = floors[image]
        if not copies:
            continue
        typical = statistics.median(copies.values())
        slow = sorted((t, key) for key, t in copies.items()
                      if t > NOISY_COPY_FACTOR * typical
                      and images[image][key] < LONG_ROW_FACTOR * typical)
        if slow:
            t, (routine, kernel, form) = slow[-1]
            problems.append(
                f"{image}: {len(slow)} rows' copies ran more than {NOISY_COPY_FACTOR:g} times the "
                f"median copy ({typical:.3f} ms), the slowest {t:.3f} ms beside "
                f"{routine} {kernel} {form}")
    return problems


def load_text(image, context):
    """"load 0.03 at the start, 1.05 at most at a row's end" for the table's header."""
    parts = []
    start = context.get("load_start")
    if start is not None and float(start) >= 0:
        parts.append(f"load {float(start):.2f} at the start")
    loads = [v for v in context.get("loads", {}).get(image, []) if v >= 0]
    if loads:
        parts.append(f"{max(loads):.2f} at most at a row's end (the bench counts 1)")
    return "; " + ", ".join(parts) if parts else ""


def ratios(times, floors):
    """Each row's time over its own floor; empty when the image has no Copy row."""
    copy = times.get(("Copy", "none", "CopyFrom"))
    if not copy:
        return {}
    return {key: t / floors.get(key, copy) for key, t in times.items()}


def image_order(images):
    return sorted(images, key=lambda name: (name != "photo", name))


def row_label(routine, form):
    if form == "opencv":
        return routine
    return f"{routine} \u00b7 {form}"


def group_rows(group, times):
    """Rows of one group on one image: ours sorted by routine and form, then the peers."""
    _, _, members, peer_kernel = group
    rows = []
    for routine, kernel in members:
        forms = sorted({f for (r, k, f) in times if r == routine and k == kernel}, key=form_order)
        rows += [(routine, kernel, f) for f in forms]
    peers = sorted((r, k, f) for (r, k, f) in times if f == "opencv" and k == peer_kernel)
    return rows + peers


def widest(times, forms):
    found = {f for (_, _, f) in times if f in forms}
    return max(found, key=forms.index) if found else None


def table(images, floors, context):
    out = []
    verdicts = []
    for image in image_order(images):
        times = images[image]
        copy = times.get(("Copy", "none", "CopyFrom"))
        if not copy:
            continue
        x = ratios(times, floors[image])
        beside = sorted(floors[image].values())
        widest_packed = widest(times, PACKED_FORMS)
        widest_plain = widest(times, PLAIN_FORMS)
        # The width below the widest, held to NARROWER_WIDTH_FACTOR (only when the widest ran).
        next_packed = f"packed/{WIDTHS[-2]}" if widest_packed == f"packed/{WIDTHS[-1]}" else None
        next_plain = f"plain/{WIDTHS[-2]}" if widest_plain == f"plain/{WIDTHS[-1]}" else None
        size = context.get(f"{image}_size", "")
        spread = (f"; the copies beside the rows {beside[0]:.3f}-{beside[-1]:.3f} ms, median "
                  f"{statistics.median(beside):.3f}" if beside else "")
        out.append(f"\n### {image} {size}: Copy row {copy:.3f} ms{spread}"
                   f"{load_text(image, context)}\n")
        out.append("| group | routine | form | median ms | copy beside ms | x copy | x filter2D "
                   "| x best OpenCV | goal |")
        out.append("|---|---|---|---:|---:|---:|---:|---:|---|")
        for group in GROUPS:
            title, goal, _, peer_kernel = group
            f2d = x.get(("cv::filter2D", peer_kernel, "opencv"))
            peers = [r for (_, k, f), r in x.items() if f == "opencv" and k == peer_kernel]
            best = min(peers) if peers else None
            for routine, kernel, form in group_rows(group, times):
                key = (routine, kernel, form)
                t = times[key]
                r = x[key]
                verdict = ""
                wide_pair = False  # the width goals, which width_verdicts records
                if form == widest_packed and routine in GOAL_ROUTINES and goal:
                    verdict = f"\u2264 {goal:g}x: " + ("met" if r <= goal else "MISSED")
                elif form == widest_plain and routine in PLAIN_ROUTINES and f2d:
                    share = PLAIN_SHARE_OF_FILTER2D
                    verdict = f"\u2264 {share:g} filter2D: " + ("met" if r <= share * f2d else "MISSED")
                elif form in (next_packed, next_plain) and routine in PLAIN_ROUTINES:
                    wide_form = form.split("/")[0] + "/" + WIDTHS[-1]
                    wide = x.get((routine, kernel, wide_form))
                    if wide:
                        wide_pair = True
                        verdict = width_verdicts(verdicts, image, routine, kernel, form,
                                                 wide_form, r, wide)
                if verdict and not wide_pair:
                    verdicts.append((image, routine, kernel, form, verdict))
                rel = lambda ref: f"{r / ref:.2f}" if ref else ""
                floor = floors[image].get(key)
                out.append(f"| {title} | {routine} | {form} | {t:.3f} | "
                           f"{f'{floor:.3f}' if floor else ''} | {r:.2f} | "
                           f"{rel(f2d)} | {rel(best)} | {verdict} |")
    out += catalogue(images, floors, verdicts)
    missed = [v for v in verdicts if v[4].endswith("MISSED")]
    out.insert(0, f"\nGoals: {len(verdicts) - len(missed)} of {len(verdicts)} met."
               + ("" if not missed else " Missed: " + "; ".join(
                   f"{image} {routine} {kernel} {form} ({verdict.split(':')[0]})"
                   for image, routine, kernel, form, verdict in missed) + "."))
    return "\n".join(out) + "\n"


# Every catalogue kernel through the dispatcher (bench rows "Preset3x3", "Preset5x5"): the
# packed goal of its size for the kernels that take the unit or shift routine (divisor 1 or a
# power of two; "K05d16" is entry 5, divisor 16), the width factor for the narrower width.
CATALOGUE_GOALS = {"Preset3x3": 1.5, "Preset5x5": 2.5}


# The 5x5 presets go by name; all but the binomial blur have divisor 1.
PRESET_DIVISORS = {"Binomial5": 256}


def divisor_of(kernel):
    """The divisor of a catalogue row named "K<entry>d<divisor>", or of a named 5x5 preset."""
    match = re.fullmatch(r"K\d+d(-?\d+)", kernel)
    return int(match.group(1)) if match else PRESET_DIVISORS.get(kernel, 1)


def width_verdicts(verdicts, image, routine, kernel, form, wide_form, narrow, wide):
    """The two goals between the widest x86 width and the one below it, for one row: the
    narrower at most NARROWER_WIDTH_FACTOR times the widest's time, and the widest at most
    WIDEST_OVER_NARROWER times the narrower's. Both go to `verdicts`; returns their text."""
    factor = NARROWER_WIDTH_FACTOR
    narrow_ok = narrow <= factor * wide
    wide_ok = wide <= WIDEST_OVER_NARROWER * narrow
    verdicts.append((image, routine, kernel, form,
                     f"\u2264 {factor:g}x {wide_form}: " + ("met" if narrow_ok else "MISSED")))
    verdicts.append((image, routine, kernel, wide_form,
                     f"{wide_form} \u2264 {WIDEST_OVER_NARROWER:g}x {form}: "
                     + ("met" if wide_ok else "MISSED")))
    return (f"\u2264 {factor:g}x {wide_form}: " + ("met" if narrow_ok else "MISSED")
            + f"; {wide_form} \u2264 {WIDEST_OVER_NARROWER:g}x this: "
            + ("met" if wide_ok else "MISSED"))


def catalogue(images, floors, verdicts):
    out = []
    for image in image_order(images):
        x = ratios(images[image], floors[image])
        if not x:
            continue
        for routine, goal in CATALOGUE_GOALS.items():
            rows = {(k, f): t for (r, k, f), t in x.items() if r == routine}
            if not rows:
                continue
            forms = sorted({f for (_, f) in rows}, key=form_order)
            out.append(f"\n#### {image}: every catalogue kernel through the dispatcher "
                       f"({routine}), x copy\n")
            out.append("| kernel | divisor | road | " + " | ".join(forms) + " | goal |")
            out.append("|---|---:|---|" + "---:|" * len(forms) + "---|")
            widest_form = forms[-1]
            for kernel in sorted({k for (k, _) in rows}):
                d = divisor_of(kernel)
                road = "unit" if d == 1 else "shift" if d > 0 and d & (d - 1) == 0 else "divide"
                cells = [f"{rows[(kernel, f)]:.2f}" if (kernel, f) in rows else "" for f in forms]
                verdict = ""
                if road != "divide" and (kernel, widest_form) in rows:
                    wide = rows[(kernel, widest_form)]
                    verdict = f"\u2264 {goal:g}x: " + ("met" if wide <= goal else "MISSED")
                    verdicts.append((image, routine, kernel, widest_form, verdict))
                    # The width below the widest, held to NARROWER_WIDTH_FACTOR only when the
                    # widest is the widest x86 width, as for the goal rows: half the vector
                    # takes about twice the arithmetic, so SSE4 against AVX2 is no goal.
                    below = forms[-2:-1] if widest_form.endswith(f"/{WIDTHS[-1]}") else []
                    for f in below:
                        if (kernel, f) not in rows:
                            continue
                        both = width_verdicts(verdicts, image, routine, kernel, f, widest_form,
                                              rows[(kernel, f)], wide)
                        if "MISSED" in both:
                            verdict += f"; {f} against {widest_form}: {both}"
                out.append(f"| {kernel} | {d} | {road} | " + " | ".join(cells) + f" | {verdict} |")
    return out


def svg(images, floors, context, time_field):
    order = image_order(images)
    colours = {"lanes": "#2b6cb0", "plain": "#718096", "classic": "#a0aec0", "opencv": "#dd6b20"}
    shades = ["1.0", "0.45"]  # one bar per image: the first solid, the second light
    ticks = [1, 2, 3, 5, 10, 20, 50, 100, 200, 500, 1000, 2000]
    lo, hi = 0.5, 2000.0
    left, plot_w, right = 330, 600, 50
    bar_h, row_gap, group_gap, head = 9, 4, 30, 96
    width = left + plot_w + right
    x_of = lambda r: left + plot_w * (math.log(min(max(r, lo), hi)) - math.log(lo)) / (math.log(hi) - math.log(lo))

    body = []
    y = head
    row_h = bar_h * len(order) + row_gap
    for group in GROUPS:
        title, goal, _, _ = group
        keys = []
        for image in order:
            for key in group_rows(group, images[image]):
                if key not in keys:
                    keys.append(key)
        if not keys:
            continue
        body.append(f'<text x="{left - 320}" y="{y + 12}" class="group">{escape(title)}'
                    + (f" \u2014 goal \u2264 {goal:g}x the copy" if goal else "") + "</text>")
        y += 20
        top = y
        for routine, kernel, form in keys:
            body.append(f'<text x="{left - 8}" y="{y + row_h / 2 + 1}" class="label" '
                        f'text-anchor="end">{escape(row_label(routine, form))}</text>')
            kind = ("opencv" if form == "opencv" else "lanes" if form in PACKED_FORMS[1:]
                    else "plain" if form in PLAIN_FORMS and routine in PLAIN_ROUTINES
                    else "classic")
            for i, image in enumerate(order):
                t = images[image].get((routine, kernel, form))
                ratio = ratios(images[image], floors[image]).get((routine, kernel, form))
                if ratio is None:
                    continue
                by = y + i * bar_h
                body.append(f'<rect x="{left}" y="{by}" width="{x_of(ratio) - left:.1f}" '
                            f'height="{bar_h - 1}" fill="{colours[kind]}" fill-opacity="{shades[min(i, 1)]}">'
                            f"<title>{escape(image)}: {t:.3f} ms, {ratio:.2f}x the copy</title></rect>")
                body.append(f'<text x="{x_of(ratio) + 3:.1f}" y="{by + bar_h - 1}" class="value">'
                            f"{ratio:.2f}x</text>")
            y += row_h
        if goal:
            gx = x_of(goal)
            body.append(f'<line x1="{gx:.1f}" y1="{top - 4}" x2="{gx:.1f}" y2="{y}" class="goal"/>')
            body.append(f'<text x="{gx + 3:.1f}" y="{top - 6}" class="goaltext">goal {goal:g}x</text>')
        y += group_gap - 20
    height = y + 40

    grid = []
    for t in ticks:
        gx = x_of(t)
        grid.append(f'<line x1="{gx:.1f}" y1="{head - 10}" x2="{gx:.1f}" y2="{y}" '
                    f'class="{"floor" if t == 1 else "grid"}"/>')
        grid.append(f'<text x="{gx:.1f}" y="{head - 14}" class="tick" text-anchor="middle">{t}x</text>')
        grid.append(f'<text x="{gx:.1f}" y="{y + 14}" class="tick" text-anchor="middle">{t}x</text>')

    sizes = ", ".join(name if context.get(name + "_size", "") in name
                      else f"{name} {context[name + '_size']}" for name in order)
    legend_items = [("lanes", "lane forms (vector widths)"), ("plain", "plain forms"),
                    ("classic", "row / pixel-pointer / fixed routines, emulation"),
                    ("opencv", f"OpenCV {context.get('opencv', '')} peers, single-threaded")]
    legend = []
    lx = left - 320
    for i, (kind, text) in enumerate(legend_items):
        legend.append(f'<rect x="{lx}" y="{44 + i * 0 }" width="10" height="8" fill="{colours[kind]}"/>'
                      f'<text x="{lx + 14}" y="{52}" class="legend">{escape(text)}</text>')
        lx += 14 + 6.2 * len(text) + 16
    bars = " / ".join(f"{'solid' if i == 0 else 'light'} bar: {name}" for i, name in enumerate(order))

    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="0 0 {width} {height}" font-family="DejaVu Sans, Arial, sans-serif">
<style>
 .title {{ font-size: 15px; font-weight: bold; }}
 .sub, .legend {{ font-size: 10.5px; fill: #4a5568; }}
 .group {{ font-size: 12px; font-weight: bold; }}
 .label {{ font-size: 10.5px; }}
 .value {{ font-size: 8.5px; fill: #4a5568; }}
 .tick {{ font-size: 9px; fill: #4a5568; }}
 .grid {{ stroke: #e2e8f0; stroke-width: 1; }}
 .floor {{ stroke: #2d3748; stroke-width: 1.2; }}
 .goal {{ stroke: #c53030; stroke-width: 1.5; stroke-dasharray: 4 3; }}
 .goaltext {{ font-size: 9.5px; fill: #c53030; }}
</style>
<rect width="100%" height="100%" fill="white"/>
<text x="10" y="20" class="title">Median time per call as a multiple of copying the same image between its calls (log scale, lower is better)</text>
<text x="10" y="36" class="sub">{escape(bars)}; {escape(sizes)}; {time_field.replace('_', ' ')}, one thread, {escape(context.get('date', '')[:10])}</text>
{''.join(legend)}
{''.join(grid)}
{''.join(body)}
</svg>
"""


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("json", help="the benchmark's JSON output")
    parser.add_argument("-o", "--output", default="bench.svg", help="the SVG to write")
    parser.add_argument("--table", help="also write the Markdown table to this file")
    parser.add_argument("--time", choices=["cpu", "real"], default="cpu",
                        help="cpu time (default: steady on a shared machine) or wall time")
    parser.add_argument("--allow-noisy", action="store_true",
                        help="write the chart and table of a run that was not quiet, saying so")
    args = parser.parse_args(argv)
    field = f"{args.time}_time"
    images, floors, context = load(args.json, field)
    if not images:
        sys.exit(f"{args.json}: no benchmark results")
    problems = quiet_run_problems(images, floors, context)
    if problems and not args.allow_noisy:
        sys.exit(f"{args.json}: not a quiet run, refused (--allow-noisy writes it anyway):\n  "
                 + "\n  ".join(problems))
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(svg(images, floors, context, field))
    text = table(images, floors, context)
    if problems:
        text = ("\n**Not a quiet run:** " + "; ".join(problems) + ".\n" + text)
    if args.table:
        with open(args.table, "w", encoding="utf-8") as f:
            f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
