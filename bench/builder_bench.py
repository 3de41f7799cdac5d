#!/usr/bin/python3
"""The builder against 7z's ZIP writer on the payloads of payloads.py, the rivals taking turns.

Rows, for each payload: zavvo-mksfx at its default level against `7z a -tzip -mx=5`, and
zavvo-mksfx --level 12 against `7z a -tzip -mx=9`; both use every processor. Times are wall times of
the whole command: for the builder the walk, the compression, the stub's engine decoding every
member to check it, and the output flushed to disk; for 7z the archive written. Sizes are the ZIP
archives: the builder's without the stub and the configuration block in front of it (it prints
their sizes), 7z's whole file. After every run its output is extracted and compared with the
payload: the builder's by zavvo-unsfx, 7z's by `7z x` (a ZIP reader run as a black box).

With --before BUILDER, an older zavvo-mksfx takes its turns in the same rows (before and after in
the same minutes).

Goals (the median of the ratios of the same round): on the real trees (python, include) the
builder at most 0.9 times 7z's time and no larger, at both levels; on the 80 MB text file at
level 12 no larger than 7z -mx=9's archive.
usage: builder_bench.py BUILD STUB PAYLOADS WORK [--rounds N] [--before BUILDER] [--payloads a,b]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rounds  # noqa: E402

GOALS = {
    ("python", "default"): (0.9, 1.0),
    ("include", "default"): (0.9, 1.0),
    ("python", "12"): (0.9, 1.0),
    ("include", "12"): (0.9, 1.0),
    ("text80", "12"): (None, 1.0),
}
RIVAL_LEVEL = {"default": 5, "12": 9}


def same_tree(source, extracted):
    result = subprocess.run(["diff", "-r", "-q", source, extracted], stdout=subprocess.PIPE, text=True,
                            errors="replace")
    return None if result.returncode == 0 else "the output differs from its source:\n" + result.stdout[:2000]


def builder_command(name, builder, stub, unsfx, payload, work, level):
    output = os.path.join(work, "%s-%s.exe" % (name.replace(" ", "_"), level))
    check_folder = os.path.join(work, "check")
    argv = [builder, "--stub", stub]
    if level != "default":
        argv += ["--level", level]

    def prepare():
        for path in (output, check_folder):
            if os.path.isdir(path):
                shutil.rmtree(path)
            elif os.path.exists(path):
                os.remove(path)

    def check(result):
        subprocess.run([unsfx, "-o", "-d", check_folder, output], check=True, stdout=subprocess.DEVNULL)
        problem = same_tree(payload, check_folder)
        shutil.rmtree(check_folder)
        return problem

    def size(result):
        found = re.search(r"archive (\d+)\)", result.stdout)
        return int(found.group(1)) if found else None

    label = name if level == "default" else name + " --level 12"
    return rounds.Command(label, argv + [payload, output], prepare=prepare, check=check, size=size)


def zip_command(payload, work, level):
    output = os.path.join(work, "7z-mx%d.zip" % level)
    check_folder = os.path.join(work, "check")

    def prepare():
        for path in (output, check_folder):
            if os.path.isdir(path):
                shutil.rmtree(path)
            elif os.path.exists(path):
                os.remove(path)  # 7z a adds to an archive that is there

    def check(result):
        subprocess.run(["7z", "x", "-y", "-o" + check_folder, output], check=True, stdout=subprocess.DEVNULL)
        problem = same_tree(payload, check_folder)
        shutil.rmtree(check_folder)
        return problem

    return rounds.Command("7z -mx=%d" % level, ["7z", "a", "-tzip", "-mx=%d" % level, output, "."], cwd=payload,
                          prepare=prepare, check=check, size=lambda result: os.path.getsize(output))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("stub")
    parser.add_argument("payloads")
    parser.add_argument("work")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--before")
    parser.add_argument("--payloads", dest="names", default="python,include,mixed,text80")
    args = parser.parse_args()
    builder = os.path.join(args.build, "zavvo-mksfx")
    unsfx = os.path.join(args.build, "zavvo-unsfx")
    os.makedirs(args.work, exist_ok=True)
    rows = []
    for name in args.names.split(","):
        payload = os.path.join(args.payloads, name)
        for level in ("default", "12"):
            commands = [builder_command("zavvo-mksfx", builder, args.stub, unsfx, payload, args.work, level),
                        zip_command(payload, args.work, RIVAL_LEVEL[level])]
            if args.before:
                commands.append(builder_command("before", args.before, args.stub, unsfx, payload, args.work, level))
            goal = GOALS.get((name, level))
            rows.append(rounds.Row(name, commands, {commands[1].name: goal} if goal else {}))
    print("%d processors; %d rounds, the rivals of each row taking turns; load average %s at the start" %
          (os.cpu_count(), args.rounds, " ".join("%.1f" % v for v in os.getloadavg())), flush=True)
    rounds.take_turns(rows, args.rounds)
    met = rounds.report(rows)
    shutil.rmtree(args.work, ignore_errors=True)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
