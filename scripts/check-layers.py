#!/usr/bin/env python3
"""Checks that every include of the program's code points down the layers.

Usage: check-layers.py SOURCE_ROOT

A file of a layer folder may include headers of its own layer and of the layers listed for it
below, and nothing else of the tree; the lowest layers include no Qt header. Prints each include
that breaks the rules and exits with status 1 when there is one. docs/ARCHITECTURE.md explains
the layers; the build links each layer's library to exactly the layers it may use.
"""
import pathlib
import re
import sys

# Each layer and the layers below it that it may use.
USES = {
    "platform": [],
    "base": ["platform"],
    "params": ["base", "platform"],
    "pack": ["base", "platform"],
    "image": ["base", "platform"],
    "quest": ["image", "pack", "params", "base", "platform"],
    "app": ["quest", "image", "pack", "params", "base", "platform"],
    "ui": ["app", "quest", "image", "pack", "params", "base", "platform"],
    # The command-line tool and the demo maker: no windows, so nothing of app or ui.
    "tools": ["quest", "image", "pack", "params", "base", "platform"],
}
# Layers that stay free of Qt.
NO_QT = {"platform", "base", "params", "pack", "quest"}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]', re.MULTILINE)


def layer_of(path: pathlib.Path, root: pathlib.Path):
    """The layer a file or an included path belongs to, or None when it is none of the tree's."""
    try:
        first = path.relative_to(root).parts[0]
    except (ValueError, IndexError):
        return None
    return first if first in USES else None


def problems(root: pathlib.Path):
    for layer in USES:
        for file in sorted((root / layer).rglob("*")):
            if file.suffix not in (".h", ".cpp") or not file.is_file():
                continue
            text = file.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                kind, name = match.groups()
                line = text.count("\n", 0, match.start()) + 1
                where = f"{file.relative_to(root)}:{line}"
                if kind == "<":
                    if layer in NO_QT and name.startswith("Q"):
                        yield f"{where}: includes <{name}>, but {layer} does not use Qt"
                    continue
                # A quoted include is found beside the file first, then from the tree's root.
                beside = (file.parent / name).resolve()
                target = layer_of(beside, root) if beside.exists() else layer_of(root / name, root)
                if target is None or target == layer or target in USES[layer]:
                    continue
                allowed = ", ".join(USES[layer]) or "nothing below it"
                yield f"{where}: includes {name} of {target}, but {layer} may use only {allowed}"


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1]).resolve()
    missing = [layer for layer in USES if not (root / layer).is_dir()]
    if missing:
        print(f"no layer folder {', '.join(missing)} under {root}", file=sys.stderr)
        return 2
    found = list(problems(root))
    for p in found:
        print(p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
