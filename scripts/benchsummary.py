#!/usr/bin/env python3
"""The closing table of ./bench: every benchmark's ratio (reference time /
our time, higher is better) against its target, then the growth figures.
Reads the JSON files Google Benchmark wrote, one per executable."""
import json
import re
import sys


def short(name):
    """The benchmark's name without the run settings Google Benchmark adds."""
    return re.sub(r"/(iterations:\d+|real_time|manual_time)", "", name)


def main(paths):
    rows, growth = [], []
    for path in paths:
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            rows.append((path, None, None, "no result: %s" % e))
            continue
        for b in data.get("benchmarks", []):
            name = short(b.get("run_name") or b.get("name", "?"))
            if b.get("error_occurred"):
                rows.append((name, None, None, "ERROR: " + b.get("error_message", "")))
                continue
            extra = {k: b[k] for k in ("us_per_page", "us_per_insert", "peak_MB") if k in b}
            if extra:
                growth.append((name, extra))
            if "ratio" not in b:
                continue
            ratio, target = b["ratio"], b.get("target", 0)
            met = "-" if not target else ("met" if ratio >= target else "NOT met")
            label = b.get("label", "")
            if "differ" in label:
                met = label.replace("target ", "")
            rows.append((name, ratio, target, met))
    print()
    print("%-44s %9s %8s  %s" % ("comparison", "ratio", "target", ""))
    for name, ratio, target, met in rows:
        if ratio is None:
            print("%-44s %9s %8s  %s" % (name, "", "", met))
        else:
            print("%-44s %9.3f %8s  %s" % (name, ratio, ("%g" % target) if target else "-", met))
    if growth:
        print()
        print("%-44s %s" % ("growth", ""))
        for name, extra in growth:
            print("%-44s %s" % (name, "  ".join("%s=%.3g" % kv for kv in extra.items())))
    failed = sum(1 for _, ratio, target, met in rows if ratio is None or "NOT" in met)
    print()
    print("%d of %d comparisons meet their target or have none" % (len(rows) - failed, len(rows)))


if __name__ == "__main__":
    main(sys.argv[1:])
