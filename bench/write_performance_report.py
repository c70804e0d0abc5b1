#!/usr/bin/env python3
"""Runs daubwell-bench once and writes its report (./run bench: into the build folder) and its growth plot.

Every figure in the report comes from the one run, so the ratios compare
measurements taken side by side on the same machine.
"""

import argparse
import datetime
import json
import math
import os
import pathlib
import platform
import subprocess
import sys
import tempfile

NS_PER_UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
RADII = (4, 16, 32, 96)
CACHE_STATES = (("warm", "warm"), ("new_seed", "new seed"), ("fresh_canvas", "fresh canvas"),
                ("new_large_seed", "new seed 100,003"), ("new_top_seed", "new seed 2^63 − 8"))
PAINTER_RADII = (8, 32, 128)
PAINTER_ROWS = (("painter_image", "one image, the page's seeds"), ("painter_image_small_seeds", "one image, small seeds"),
                ("painter_tiles", "the demo's tiles and tile seeds"), ("painter_tiles_small_seeds", "the demo's tiles, small seeds"))


def run_suite(binary, repetitions, json_path):
    environment = dict(os.environ, OMP_NUM_THREADS="1")
    command = [
        binary,
        f"--benchmark_out={json_path}",
        "--benchmark_out_format=json",
        f"--benchmark_repetitions={repetitions}",
        # Interleaving the repetitions of all benchmarks spreads the machine's drift over every figure alike.
        "--benchmark_enable_random_interleaving=true",
        "--benchmark_report_aggregates_only=true",
    ]
    subprocess.run(command, env=environment, check=True, stdout=sys.stderr)
    with open(json_path) as file:
        return json.load(file)


class Results:
    """Median wall (or manual) time in nanoseconds and the counters, by family and parameter."""

    def __init__(self, report):
        self.context = report["context"]
        self.entries = {}
        self.errors = []
        self.repetitions = max((entry.get("repetitions", 1) for entry in report["benchmarks"]), default=1)
        for entry in report["benchmarks"]:
            if entry.get("error_occurred"):
                self.errors.append(f"{entry['name']}: {entry.get('error_message', 'failed')}")
                continue
            is_single_run = entry.get("run_type") == "iteration"
            if not is_single_run and entry.get("aggregate_name") != "median":
                continue
            # run_name is family[/argument]/min_time:…/real_time or manual_time
            parts = entry["run_name"].split("/")
            family = parts[0]
            parameter = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None
            self.entries[(family, parameter)] = entry

    def has(self, family, parameter=None):
        return (family, parameter) in self.entries

    def ns(self, family, parameter=None):
        entry = self.entries[(family, parameter)]
        return entry["real_time"] * NS_PER_UNIT[entry["time_unit"]]

    def counter(self, family, parameter, name):
        return self.entries[(family, parameter)][name]

    def parameters(self, family):
        return sorted(parameter for (name, parameter) in self.entries if name == family)


def processor_name():
    """The model name, with its family and model numbers, which tell the processor kind where the name does not."""
    fields = {}
    try:
        with open("/proc/cpuinfo") as file:
            for line in file:
                key, _, value = line.partition(":")
                fields.setdefault(key.strip(), value.strip())
    except OSError:
        pass
    name = fields.get("model name") or platform.processor() or "unknown"
    if "cpu family" in fields and "model" in fields:
        name += f", family {fields['cpu family']} model {fields['model']}"
    flags = set(fields.get("flags", "").split())
    kinds = [kind for kind in ("avx2", "avx512f") if kind in flags]
    return name + (f", with {' and '.join(kinds)}" if kinds else "")


def libmypaint_version():
    try:
        return subprocess.run(["pkg-config", "--modversion", "libmypaint"], capture_output=True, text=True,
                              check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def verdict(ratio, limit):
    return "met" if ratio <= limit else "not met"


def peer_section(results):
    lines = [
        "## Against libmypaint, per pixel of dab area",
        "",
        "Round dabs scattered over a 1024 × 1024 canvas, one call per dab (daubwell: `walk_span_records` with a new",
        "visit generation; libmypaint: `begin_atomic`, `mypaint_surface_draw_dab` at hardness 0.8, opaque, and",
        "`end_atomic` on a `MyPaintFixedTiledSurface`), single thread. The dabs of one radius do not overlap, so in",
        "the new-seed and fresh-canvas runs every pixel meets an empty noise entry. Cost is the time of the whole",
        "set divided by the dabs' area π r²; the ratio is daubwell's cost over libmypaint's. The span records are",
        "built before timing (a caller builds them once per dab either way); resetting the maps between passes is",
        "not timed. The last two keep one large seed, whose noise arguments lie past the noise sine's short",
        "reduction (a new seed's jitter each pass, as in the new-seed run).",
        "",
        "| radius | dabs | libmypaint ns/px | "
        + " | ".join(f"{name} ns/px | {name} ratio" for _, name in CACHE_STATES) + " |",
        "|---:|---:|---:|" + "---:|---:|" * len(CACHE_STATES),
    ]
    ratios = {}
    for radius in RADII:
        if not results.has("libmypaint_dabs", radius):
            continue
        area = results.counter("libmypaint_dabs", radius, "dab_area")
        dabs = int(results.counter("libmypaint_dabs", radius, "dabs"))
        peer = results.ns("libmypaint_dabs", radius) / area
        cells = [str(radius), str(dabs), f"{peer:.2f}"]
        for key, _ in CACHE_STATES:
            family = f"daubwell_dabs_{key}"
            if not results.has(family, radius):
                cells += ["–", "–"]
                continue
            own = results.ns(family, radius) / results.counter(family, radius, "dab_area")
            ratios[(key, radius)] = own / peer
            cells += [f"{own:.2f}", f"**{own / peer:.2f} ×**"]
        lines.append("| " + " | ".join(cells) + " |")
    return lines, ratios


def long_run_section(results):
    """The walk at its best, against libmypaint at each radius: the ratios a dab could reach at the least."""
    lines = [
        "## The walk at its best",
        "",
        "One record of 4096 pixels on a canvas of one row, every pixel kept, timed as the dabs are: no record's",
        "set-up, no pixel dropped at a dab's edge and no cache miss weighs in, so no dab costs less per pixel of",
        "its area. Its ratio to libmypaint's cost at a radius (the columns) is the least that radius's dabs could",
        "reach with the walk's present operations per pixel.",
        "",
        "| | ns/px | " + " | ".join(f"radius {radius}" for radius in RADII) + " |",
        "|---|---:|" + "---:|" * len(RADII),
    ]
    long_run_ratios = {}
    for index, (key, name) in enumerate(CACHE_STATES):
        if not results.has("long_run_floor", index):
            continue
        own = results.ns("long_run_floor", index) / results.counter("long_run_floor", index, "pixels")
        cells = [name, f"{own:.2f}"]
        for radius in RADII:
            if not results.has("libmypaint_dabs", radius):
                cells.append("–")
                continue
            peer = results.ns("libmypaint_dabs", radius) / results.counter("libmypaint_dabs", radius, "dab_area")
            long_run_ratios[(key, radius)] = own / peer
            cells.append(f"{own / peer:.2f} ×")
        lines.append("| " + " | ".join(cells) + " |")
    if not long_run_ratios:
        return ["## The walk at its best", "", "Not measured (see the errors below)."], long_run_ratios
    return lines, long_run_ratios


def floor_section(results):
    if not (results.has("call_floor") and results.has("canvas_copy", 2048)):
        return ["## Per-call floor", "", "Not measured (see the errors below)."], None
    copy = results.ns("canvas_copy", 2048)
    call = results.ns("call_floor")
    ratio = call / copy
    return [
        "## Per-call floor",
        "",
        "One record of nine pixels on a 2048 × 2048 canvas, through the built library loaded by the stand-in engine",
        "(`Engine::ptrcall` of `blend_spans`), against one `memcpy` of the canvas's 16 MiB.",
        "",
        "| | µs | ratio to one copy |",
        "|---|---:|---:|",
        f"| `memcpy` of 2048 × 2048 × 4 bytes | {copy / 1e3:.0f} | 1.00 × |",
        f"| `blend_spans`, one small record | {call / 1e3:.0f} | **{ratio:.2f} ×** |",
    ], ratio


def growth_sections(results):
    lines = [
        "## Growth",
        "",
        "Both series call `blend_spans` through the stand-in engine with radius-16 dabs, warm maps. The spans",
        "array is converted to the engine's packed array on every call, as the stand-in's pointer call does.",
        "",
        "A fixed batch of 100 dabs in the top-left 256 × 256 corner, by canvas size. If the cost grows only",
        "with the copy, the last column stays flat.",
        "",
        "| canvas | call ms | `memcpy` of the canvas ms | call − copy ms |",
        "|---:|---:|---:|---:|",
    ]
    for side in results.parameters("fixed_batch_by_canvas_side"):
        call = results.ns("fixed_batch_by_canvas_side", side)
        copy = results.ns("canvas_copy", side) if results.has("canvas_copy", side) else math.nan
        lines.append(f"| {side}² | {call / 1e6:.3f} | {copy / 1e6:.3f} | {(call - copy) / 1e6:.3f} |")
    lines += [
        "",
        "The copy reference reuses one destination buffer, while the engine allocates a fresh buffer for the",
        "copy on write of every call: above glibc malloc's largest mmap threshold (32 MiB, so at 4096²) that",
        "buffer is mapped anew each call and every page of it faults in.",
        "",
        "Batches of 1 to 10,000 dabs scattered over one 1024 × 1024 canvas. They overlap, as a stroke's do: a",
        "pixel is walked by every record over it but claimed (and painted) once per call, so the cost is linear",
        "in both counts, a claimed pixel costing far more than one walked past.",
        "",
        "| dabs | pixels walked | pixels claimed | call ms | above the one-dab call, ns per walked pixel "
        "| ns per claimed pixel |",
        "|---:|---:|---:|---:|---:|---:|",
    ]
    counts = results.parameters("batch_by_dab_count")
    base = results.ns("batch_by_dab_count", counts[0]) if counts else math.nan
    for count in counts:
        call = results.ns("batch_by_dab_count", count)
        walked = int(results.counter("batch_by_dab_count", count, "walked_pixels"))
        claimed = int(results.counter("batch_by_dab_count", count, "claimed_pixels"))
        extra = call - base
        per_pixel = ["–", "–"] if count == counts[0] else [f"{extra / walked:.2f}", f"{extra / claimed:.2f}"]
        lines.append(f"| {count} | {walked} | {claimed} | {call / 1e6:.3f} | " + " | ".join(per_pixel) + " |")
    return lines


def stroke_section(results):
    lines = [
        "## Stroke segments",
        "",
        "A stroke of radius-16 dabs at spacing 4 (a wave across a 1024 × 1024 canvas), painted as a painting",
        "application does while the pointer moves: one call per segment of 8 dabs, warm maps, figures per call.",
        "The segment's records as each dab's own records one after the other, against one footprint",
        "(`append_footprint_spans`), which gives every pixel to one dab. The call goes through the stand-in",
        "engine, whose copy of the canvas in and out is most of it; the walk is the pixel core alone.",
        "",
        "| records | records per call | pixels walked per call | call µs | walk µs | call ratio | walk ratio |",
        "|---|---:|---:|---:|---:|---:|---:|",
    ]
    families = ("stroke_segment_calls", "stroke_segment_walks")
    if not all(results.has(family, parameter) for family in families for parameter in (0, 1)):
        return lines[:2] + ["Not measured (see the errors below)."]
    base_call = results.ns("stroke_segment_calls", 0)
    base_walk = results.ns("stroke_segment_walks", 0)
    for parameter, name in ((0, "one dab after another"), (1, "one footprint")):
        call = results.ns("stroke_segment_calls", parameter)
        walk = results.ns("stroke_segment_walks", parameter)
        records = results.counter("stroke_segment_calls", parameter, "records_per_segment")
        walked = results.counter("stroke_segment_calls", parameter, "walked_per_segment")
        lines.append(
            f"| {name} | {records:.1f} | {walked:.0f} | {call / 1e3:.1f} | {walk / 1e3:.1f} "
            f"| **{call / base_call:.2f} ×** | **{walk / base_walk:.2f} ×** |"
        )
    return lines


def painter_section(results):
    lines = [
        "## A painter's stroke",
        "",
        "A stroke of stamped dabs at a quarter of the radius across a 2048 × 1536 canvas, a pointer move every 8 dabs",
        "along a wave, one call per move and a new stroke seed per stroke, as the demo paints: the move's region and",
        "records made (`daubwell_tools::Stroke`, the addon's twin), the region restored from the picture before the",
        "stroke, then the call on the pixel core (`RasterCaches`, without the engine's copy of the image), on one",
        "image and on the demo's 256 × 256 tiles (a call per tile the move reaches, the tile seed stroke seed × 65536",
        "+ row × 256 + column). libmypaint paints the move's 8 dabs in one atomic section on a fixed tiled surface.",
        "Figures per move; ratios over libmypaint's.",
        "",
        "| radius | moves | libmypaint µs | " + " | ".join(f"{name} µs | ratio" for _, name in PAINTER_ROWS) + " |",
        "|---:|---:|---:|" + "---:|---:|" * len(PAINTER_ROWS),
    ]
    measured = False
    for radius in PAINTER_RADII:
        if not results.has("painter_libmypaint", radius):
            continue
        measured = True
        peer = results.ns("painter_libmypaint", radius)
        cells = [str(radius), f"{results.counter('painter_libmypaint', radius, 'moves'):.0f}", f"{peer / 1e3:.1f}"]
        for family, _ in PAINTER_ROWS:
            if not results.has(family, radius):
                cells += ["–", "–"]
                continue
            own = results.ns(family, radius)
            cells += [f"{own / 1e3:.1f}", f"**{own / peer:.2f} ×**"]
        lines.append("| " + " | ".join(cells) + " |")
    return lines if measured else lines[:2] + ["Not measured (see the errors below)."]


def tiles_section(results):
    lines = [
        "## Big canvases as tiles",
        "",
        "The same wave of radius-16 dabs on a 4096 × 4096 canvas, a segment of 8 dabs a call through the stand-in",
        "engine: the canvas as one image, against a grid of 256 × 256 tiles, each its own image and raster, a call",
        "per tile the segment reaches (`append_tile_footprints`, as the demo paints). A call copies its whole image",
        "out and back, so the tiles cost a few small copies where the whole canvas costs one of 64 MiB.",
        "",
        "| canvas | calls per segment | µs per segment | ratio | speed-up |",
        "|---|---:|---:|---:|---:|",
    ]
    if not all(results.has("big_canvas_segments", parameter) for parameter in (0, 1)):
        return lines[:2] + ["Not measured (see the errors below)."]
    whole = results.ns("big_canvas_segments", 0)
    for parameter, name in ((0, "one image"), (1, "tiles")):
        time = results.ns("big_canvas_segments", parameter)
        calls = results.counter("big_canvas_segments", parameter, "tiles_per_segment")
        lines.append(f"| {name} | {calls:.2f} | {time / 1e3:.1f} | {time / whole:.4f} × | **{whole / time:.0f} ×** |")
    lines += [
        "",
        "Tiles painted from 1, 2 and 4 threads at once, each thread with tiles of its own (distinct objects share",
        "nothing): every thread paints the tile calls of the same 64 segments on the pixel core. With the threads",
        "side by side the time stays at the one thread's; the speed-up is threads × one thread's time over the",
        "time.",
        "",
        "| threads | ms for all | ratio to one thread | speed-up |",
        "|---:|---:|---:|---:|",
    ]
    counts = results.parameters("tiles_from_threads")
    if 1 not in counts:
        return lines[:-2] + ["Not measured (see the errors below)."]
    one = results.ns("tiles_from_threads", 1)
    for count in counts:
        time = results.ns("tiles_from_threads", count)
        lines.append(f"| {count} | {time / 1e6:.2f} | {time / one:.2f} × | **{count * one / time:.2f} ×** |")
    return lines


def targets_section(ratios, long_run_ratios, floor_ratio):
    lines = [
        "## Where the targets stand",
        "",
        "The last column is the walk at its best (below) at the same radii: a target above it is out of reach",
        "without fewer operations per pixel.",
        "",
        "| target | measured | | at its best |",
        "|---|---:|---|---:|",
    ]

    for key, limit, text, radii in (
        ("warm", 0.75, "warm, radius 16, 32 and 96: at most 0.75 × libmypaint", (16, 32, 96)),
        ("new_seed", 1.3, "new seed: at most 1.3 ×", RADII),
        ("fresh_canvas", 1.8, "fresh canvas: at most 1.8 ×", RADII),
    ):
        values = [ratios[(key, radius)] for radius in radii if (key, radius) in ratios]
        best = [long_run_ratios[(key, radius)] for radius in radii if (key, radius) in long_run_ratios]
        best_cell = f"{max(best):.2f} ×" if best else "–"
        if values:
            lines.append(
                f"| {text} (worst radius) | {max(values):.2f} × | {verdict(max(values), limit)} | {best_cell} |")
    if floor_ratio is not None:
        lines.append(f"| per-call floor: at most 1.2 × one canvas copy | {floor_ratio:.2f} × "
                     f"| {verdict(floor_ratio, 1.2)} | – |")
    return lines


def draw_growth_plot(results, png_path):
    with tempfile.TemporaryDirectory() as folder:
        canvas_data = pathlib.Path(folder, "canvas.dat")
        batch_data = pathlib.Path(folder, "batch.dat")
        with open(canvas_data, "w") as file:
            for side in results.parameters("fixed_batch_by_canvas_side"):
                copy = results.ns("canvas_copy", side) if results.has("canvas_copy", side) else math.nan
                file.write(f"{side * side} {results.ns('fixed_batch_by_canvas_side', side) / 1e6} {copy / 1e6}\n")
        with open(batch_data, "w") as file:
            for count in results.parameters("batch_by_dab_count"):
                file.write(f"{count} {results.ns('batch_by_dab_count', count) / 1e6}\n")
        copy_1024 = results.ns("canvas_copy", 1024) / 1e6 if results.has("canvas_copy", 1024) else "NaN"
        script = f"""
set terminal pngcairo noenhanced size 1200,480 font ",10"
set output "{png_path}"
set multiplot layout 1,2
set logscale xy
set grid
set key top left
set ylabel "ms per call"
set title "Fixed batch (100 dabs, radius 16) by canvas size"
set xlabel "canvas"
set xrange [40000:30000000]
set xtics ("256²" 65536, "512²" 262144, "1024²" 1048576, "2048²" 4194304, "4096²" 16777216)
plot "{canvas_data}" using 1:2 with linespoints lw 2 title "blend_spans call", \\
     "{canvas_data}" using 1:3 with linespoints lw 2 dt 2 title "memcpy of the canvas"
set title "Batch size on a 1024 x 1024 canvas (radius 16)"
set xlabel "dabs per call"
set xrange [0.7:14000]
set xtics auto
plot "{batch_data}" using 1:2 with linespoints lw 2 title "blend_spans call", \\
     {copy_1024} with lines dt 2 title "memcpy of the canvas"
unset multiplot
"""
        subprocess.run(["gnuplot"], input=script, text=True, check=True)


def write_report(results, markdown_path, png_path, kept_path):
    peer_lines, ratios = peer_section(results)
    long_run_lines, long_run_ratios = long_run_section(results)
    floor_lines, floor_ratio = floor_section(results)
    context = results.context
    run_date = datetime.datetime.fromisoformat(context["date"]).astimezone(datetime.timezone.utc)
    lines = [
        "# Performance",
        "",
        "Written by `./run bench` into the build folder (`bench/write_performance_report.py` running `daubwell-bench`)",
        "and copied here by `./run bench-docs`; rerun them rather than editing this page. Absolute times on shared",
        "machines drift: read the ratios, which come from one run. Every figure is the processor's below, in the",
        "walk build named: another processor kind (Zen 3 without AVX-512, say) gives other figures and ratios.",
        "",
        f"- Date: {run_date.strftime('%Y-%m-%d %H:%M UTC')}",
        f"- Measured on: {processor_name()} ({context.get('num_cpus', '?')} logical processors, one used but in the threads table)",
        f"- Walk build: {context.get('walk_build', 'the processor’s own')} (`DAUBWELL_WALK` chooses another)",
        f"- Peer: libmypaint {libmypaint_version()}, `OMP_NUM_THREADS=1`",
        f"- Each figure: median of {results.repetitions} repetitions, repetitions of all benchmarks interleaved at random",
        "",
    ]
    lines += targets_section(ratios, long_run_ratios, floor_ratio) + [""]
    lines += peer_lines + [""]
    lines += long_run_lines + [""]
    lines += floor_lines + [""]
    lines += stroke_section(results) + [""]
    lines += painter_section(results) + [""]
    lines += tiles_section(results) + [""]
    lines += growth_sections(results) + [""]
    lines += [f"![Growth curves]({os.path.relpath(png_path, markdown_path.parent)})", ""]
    if results.errors:
        lines += ["## Errors", ""] + [f"- {error}" for error in results.errors] + [""]
    lines += kept_sections(kept_path)
    markdown_path.write_text("\n".join(lines))


# The heading from which the page is written by hand (callgrind's instruction
# counts, bench/count_walk_instructions.sh): a rerun keeps it and what follows.
KEPT_HEADING = "## Instruction counts"


def kept_sections(markdown_path):
    if not markdown_path.exists():
        return []
    text = markdown_path.read_text()
    start = text.find("\n" + KEPT_HEADING)
    return [text[start + 1 :].rstrip("\n"), ""] if start >= 0 else []


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bench", help="the daubwell-bench executable")
    parser.add_argument("--from-json", help="write the report from this earlier output instead of running")
    parser.add_argument("--out", default="docs/performance.md", help="the report to write")
    parser.add_argument("--kept-from", help="the page whose hand-written sections the report keeps (default: --out)")
    parser.add_argument("--plot", default="docs/performance-growth.png", help="the growth plot to write")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--json", help="keep the raw benchmark output here")
    arguments = parser.parse_args()

    markdown_path = pathlib.Path(arguments.out)
    png_path = pathlib.Path(arguments.plot)
    markdown_path.parent.mkdir(parents=True, exist_ok=True)
    png_path.parent.mkdir(parents=True, exist_ok=True)
    if arguments.from_json:
        with open(arguments.from_json) as file:
            results = Results(json.load(file))
    elif arguments.bench:
        with tempfile.TemporaryDirectory() as folder:
            json_path = arguments.json or os.path.join(folder, "bench.json")
            results = Results(run_suite(arguments.bench, arguments.repetitions, json_path))
    else:
        parser.error("give --bench or --from-json")
    if results.parameters("fixed_batch_by_canvas_side") and results.parameters("batch_by_dab_count"):
        draw_growth_plot(results, png_path)
    else:
        results.errors.append("growth series missing: no plot drawn")
    write_report(results, markdown_path, png_path, pathlib.Path(arguments.kept_from or arguments.out))
    print(f"wrote {markdown_path} and {png_path}")
    for error in results.errors:
        print(f"error: {error}", file=sys.stderr)
    return 1 if results.errors else 0


if __name__ == "__main__":
    sys.exit(main())
