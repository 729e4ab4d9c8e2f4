#!/usr/bin/env python3
"""Checks the package's machine-readable copyright file against what the package bundles: each
npm package of the local server in the unpacked package and each npm library that the page
declares must have a Files paragraph of its own, with its copyright holders and a licence whose
text the file carries.
  check_copyright.py COPYRIGHT UNPACKED_ROOT FRONTEND_PACKAGE_JSON"""
import json
import pathlib
import re
import sys

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def paragraphs(text):
    """The file's paragraphs as dicts of field name to value (continuation lines joined)."""
    result = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + line.strip()
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        result.append(fields)
    return result


def licence_names(expression):
    return {name.strip() for name in re.split(r"\s+(?:or|and)\s+", expression.split("\n")[0])}


def problems(copyright_text, bundled):
    """What is wrong with the file for the bundled `(folder, package)` pairs; empty when none."""
    found = []
    paras = paragraphs(copyright_text)
    if not paras or paras[0].get("Format") != FORMAT:
        return [f"the first paragraph does not name the format {FORMAT}"]
    files = {}
    for para in paras:
        for pattern in para.get("Files", "").split():
            files[pattern] = para
    texts = {p["License"].split("\n")[0]: p["License"] for p in paras if "Files" not in p
             and "License" in p}
    for folder, package in bundled:
        para = files.get(f"{folder}/node_modules/{package}/*")
        if para is None:
            found.append(f"{folder}/node_modules/{package}: no Files paragraph")
            continue
        if not para.get("Copyright"):
            found.append(f"{folder}/node_modules/{package}: no copyright holders")
        for name in licence_names(para.get("License", "")):
            inline = "\n" in para.get("License", "")
            if not name or not (inline or "\n" in texts.get(name, "")):
                found.append(f"{folder}/node_modules/{package}: no text of licence '{name}'")
    return found


def main(copyright_file, root, frontend_package_json):
    modules = pathlib.Path(root) / "usr/lib/quorix-desktop/server/node_modules"
    bundled = [("server", p.name) for p in sorted(modules.iterdir())]
    declared = json.loads(pathlib.Path(frontend_package_json).read_text())
    bundled += [("frontend", name) for name in sorted(declared.get("dependencies", {}))]
    if not bundled[0:1] or bundled[0][0] != "server":
        print(f"no npm package found in {modules}")
        return 1
    if not pathlib.Path(copyright_file).is_file():
        print(f"no copyright file at {copyright_file}")
        return 1
    found = problems(pathlib.Path(copyright_file).read_text(), bundled)
    for problem in found:
        print(problem)
    if not found:
        print("covers " + ", ".join(f"{folder}/{package}" for folder, package in bundled))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
