#!/usr/bin/env python3
"""Checks that the sources under src/ include only their own layer and the layers below it.

The order is MURNAVEL_LAYERS in src/CMakeLists.txt, lowest first; each entry is a folder under
src/ that builds one library (or, for main, the program). A file belongs to the deepest listed
folder that holds it, and so does an include line's path. Every back include is printed as
file:line with what it includes; any of them, a library folder missing from the order, or the
libraries of one top folder listed apart fails the check. Tests are not checked: they may use
any layer.
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def declared_layers():
    text = (SRC / "CMakeLists.txt").read_text(encoding="utf-8")
    block = re.search(r"set\(MURNAVEL_LAYERS\b(.*?)\)", text, re.S)
    if not block:
        sys.exit("check-layers: no set(MURNAVEL_LAYERS ...) in src/CMakeLists.txt")
    layers = []
    for line in block.group(1).splitlines():
        words = line.split("#", 1)[0].split()
        layers.extend(words)
    return layers


def layer_of(path, ranks):
    """The deepest listed folder holding `path` (a path relative to src/), or None."""
    parts = path.split("/")[:-1]
    while parts:
        folder = "/".join(parts)
        if folder in ranks:
            return folder
        parts.pop()
    return None


def main():
    layers = declared_layers()
    ranks = {layer: i for i, layer in enumerate(layers)}
    problems = []

    # The libraries of one top folder stand together, so that the folders too depend one way.
    tops = [layer.split("/", 1)[0] for layer in layers]
    for i, top in enumerate(tops):
        if top in tops[:i] and tops[i - 1] != top:
            problems.append(f"src/CMakeLists.txt: layer {layers[i]} is apart from the other layers of {top}/")
    for layer in layers:
        if not (SRC / layer / "CMakeLists.txt").is_file():
            problems.append(f"src/CMakeLists.txt: layer {layer} is not a folder of src/ with a CMakeLists.txt")
    for cmake in sorted(SRC.glob("*/**/CMakeLists.txt")):
        folder = cmake.parent.relative_to(SRC).as_posix()
        if folder not in ranks:
            problems.append(f"src/{folder}: has a CMakeLists.txt but is not in MURNAVEL_LAYERS (src/CMakeLists.txt)")

    top_folders = {p.name for p in SRC.iterdir() if p.is_dir()}
    for source in sorted(SRC.rglob("*")):
        if source.suffix not in (".h", ".cpp") or not source.is_file():
            continue
        rel = source.relative_to(SRC).as_posix()
        owner = layer_of(rel, ranks)
        if owner is None:
            problems.append(f"src/{rel}: in no layer of MURNAVEL_LAYERS")
            continue
        with source.open(encoding="utf-8", errors="replace") as lines:
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match or match.group(1).split("/", 1)[0] not in top_folders:
                    continue
                included = match.group(1)
                target = layer_of(included, ranks)
                if target is None:
                    problems.append(f"src/{rel}:{number}: includes \"{included}\", which is in no layer")
                elif ranks[target] > ranks[owner]:
                    problems.append(
                        f"src/{rel}:{number}: includes \"{included}\": layer {owner} may not use {target}, "
                        f"which is above it")

    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check-layers: {len(problems)} problem(s); the order is MURNAVEL_LAYERS in src/CMakeLists.txt",
              file=sys.stderr)
        return 1
    print(f"check-layers: {len(layers)} layers, no include against the order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
