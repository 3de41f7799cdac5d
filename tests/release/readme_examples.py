#!/usr/bin/env python3
"""Every example of the tools' own commands in the README, run as written, in the README's order,
in a folder that holds what the examples name (listino/, dist/listino/, listino.ico). A command is
a line of a code block (continued lines joined) that runs zavvo-mksfx or zavvo-unsfx, or
build/native/zavvo-mksfx or build/native/zavvo-unsfx; a synopsis ("[options]") is none. Lines
beside them that need root or a network (apt-get, signing with a certificate) are not the tools'
and are left out. "..." in an example stands for the rest of a command line: SOURCE and OUTPUT.

usage: readme_examples.py README MKSFX UNSFX STUB SOURCE_DIR WORK_DIR
"""
import os
import re
import shutil
import subprocess
import sys

TOOL = re.compile(r"(^|[\s;&|])((build/native/)?zavvo-(mksfx|unsfx))\s")
SYNOPSIS = re.compile(r"\[(options|-|MEMBER)")


def commands(readme):
    """(line number, command) of every tool command of the README's code blocks."""
    found = []
    block = False
    pending, start = "", 0
    for number, line in enumerate(open(readme, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if line.startswith("```"):
            block = not block
            continue
        if not block:
            continue
        if not pending:
            start = number
        if line.endswith("\\"):
            pending += line[:-1] + " "
            continue
        text, pending = pending + line, ""
        if TOOL.search(text) and not SYNOPSIS.search(text):
            found.append((start, text.replace(" ...", " listino/ setup.exe")))
    return found


def prepare(work, mksfx, unsfx, source_dir):
    os.makedirs(os.path.join(work, "listino", "documenti"))
    open(os.path.join(work, "listino", "leggimi.txt"), "w").write("Listino prezzi 2025\n")
    open(os.path.join(work, "listino", "listino.pdf"), "wb").write(b"%PDF-1.4 listino\n" * 100)
    open(os.path.join(work, "listino", "documenti", "prezzi.pdf"), "wb").write(b"%PDF-1.4 prezzi\n" * 50)
    shutil.copytree(os.path.join(work, "listino"), os.path.join(work, "dist", "listino"))
    sys.path.insert(0, os.path.join(source_dir, "tests", "common"))
    import ico_files
    open(os.path.join(work, "listino.ico"), "wb").write(ico_files.make_icon(sizes=(16, 32), png_sizes=(256,))[0])
    # The tools as the README names them: build/native/ of the source tree, or installed on PATH.
    native = os.path.join(work, "build", "native")
    bin_dir = os.path.join(work, "bin")
    for folder in (native, bin_dir):
        os.makedirs(folder)
        os.symlink(mksfx, os.path.join(folder, "zavvo-mksfx"))
        os.symlink(unsfx, os.path.join(folder, "zavvo-unsfx"))
    return bin_dir


def main():
    readme, mksfx, unsfx, stub, source_dir, work = sys.argv[1:7]
    shutil.rmtree(work, ignore_errors=True)
    bin_dir = prepare(work, os.path.abspath(mksfx), os.path.abspath(unsfx), source_dir)
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], ZAVVO_STUB=os.path.abspath(stub))
    failed = 0
    examples = commands(readme)
    for number, command in examples:
        done = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=work, env=env, capture_output=True, text=True)
        status = "ok" if done.returncode == 0 else "FAIL (exit %d)" % done.returncode
        print("README.md:%d: %s: %s" % (number, status, command))
        if done.returncode != 0:
            failed += 1
            print(done.stdout + done.stderr)
    if len(examples) < 10:
        print("readme_examples: only %d examples found: the README's code blocks were not read" % len(examples))
        sys.exit(1)
    shutil.rmtree(work, ignore_errors=True)
    if failed:
        sys.exit("readme_examples: %d of %d examples failed" % (failed, len(examples)))
    print("readme_examples: %d examples of the README ran and exited 0" % len(examples))


if __name__ == "__main__":
    main()
