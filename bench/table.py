#!/usr/bin/env python3
"""Turns the JSON of QuadwiseBench into the Markdown tables of bench/README.md.

    QuadwiseBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_out=results.json --benchmark_out_format=json
    bench/table.py results.json

One table per stage: a row per shape, the median CPU time per face at each
size, and the spread (largest over smallest time per face) that the flatness
target bounds by 1.5.
"""
import json
import sys
from collections import defaultdict

STAGES = ["load", "topology", "alignment", "direction", "merge", "write", "whole"]
SHAPES = ["sphere", "torus", "separate", "grid", "fans", "sphere-scrambled", "torus-scrambled",
          "grid-scrambled"]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: table.py results.json")
    with open(sys.argv[1]) as f:
        data = json.load(f)
    # stage -> shape -> faces -> seconds per face
    per_face = defaultdict(lambda: defaultdict(dict))
    for run in data["benchmarks"]:
        # Repeated runs give aggregates; a single run gives the iteration itself.
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        stage, shape, faces = run["run_name"].split("/")[:3]
        per_face[stage][shape][int(faces)] = run["per_face"]
    context = data["context"]
    print(f"Measured {context['date']} on {context['num_cpus']} CPUs, "
          f"load average {', '.join(f'{x:.2f}' for x in context.get('load_avg', []))}.\n")
    for stage in STAGES:
        if stage not in per_face:
            continue
        print(f"**{stage}** (ns per face)\n")
        print("| shape | sizes (faces) | ns per face | spread |")
        print("|---|---|---|---|")
        for shape in SHAPES:
            sizes = per_face[stage].get(shape)
            if not sizes:
                continue
            faces = sorted(sizes)
            times = [sizes[n] * 1e9 for n in faces]
            spread = max(times) / min(times)
            print(f"| {shape} | {' / '.join(str(n) for n in faces)} | "
                  f"{' / '.join(f'{t:.0f}' for t in times)} | {spread:.2f}× |")
        print()


if __name__ == "__main__":
    main()
