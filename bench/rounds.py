"""Rivals taking turns, for the benchmarks of bench/run.sh.

A row is one measure: the project's command and its rivals' on the same input. In each round every
command of every row runs once, the rivals of a row one right after another, in an order that turns
from round to round (in round 1 the project first, in round 2 its rival first, ...), so that a change
of the machine's load reaches all of them alike: these machines are shared and noisy. Before each run
the old output is removed and the disk written back (sync), outside the time; after it the output is
checked against its source, outside the time too, and a failed check ends the benchmark. Each run
keeps its wall time, the 1-minute load average read just before it, its peak resident size and,
where the row measures one, the size of its output.

What is printed for each command: its best time and its median, the load averages of its runs, its
highest peak resident size, and
for each rival the ratio of the project's time to its own in the best runs and the median of the
ratios of the same round (the two ran within seconds of each other). The goals are judged on that
median ratio.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

from tabulate import tabulate


class Command:
    """One command of a row.

    argv, cwd: what runs (standard output and error are kept for the check and for errors).
    prepare(): called before each run, outside the time (removes the last output).
    check(result): called after each run, outside the time; returns None when the output matches its
        source, else what is wrong.
    size(result): the size that the row compares (bytes), or None.
    """

    def __init__(self, name, argv, cwd=None, prepare=None, check=None, size=None, env=None):
        self.name = name
        self.argv = argv
        self.cwd = cwd
        self.prepare = prepare
        self.check = check
        self.size = size
        self.env = env
        self.times = []
        self.loads = []
        self.peaks = []
        self.sizes = []


class Row:
    """A measure: commands[0] is the project's, the others its rivals, each with its goal.

    goals: {rival name: (time ratio at most, size ratio at most)}; None where there is no goal.
    """

    def __init__(self, name, commands, goals=None):
        self.name = name
        self.commands = commands
        self.goals = goals or {}


def run_once(command):
    if command.prepare:
        command.prepare()
    os.sync()
    load = os.getloadavg()[0]
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        child = subprocess.Popen(command.argv, cwd=command.cwd, env=command.env, stdin=subprocess.DEVNULL,
                                 stdout=out, stderr=err)
        # wait4: the child's own peak resident size, which getrusage sums over all children.
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        result = subprocess.CompletedProcess(command.argv, child.returncode,
                                             out.read().decode(errors="replace"), err.read().decode(errors="replace"))
    if result.returncode != 0:
        raise SystemExit("%s failed (exit status %d): %s\n%s" % (command.name, result.returncode,
                                                                 " ".join(command.argv), result.stderr))
    problem = command.check(result) if command.check else None
    if problem:
        raise SystemExit("%s: %s" % (command.name, problem))
    command.times.append(seconds)
    command.loads.append(load)
    command.peaks.append(usage.ru_maxrss)  # KiB
    if command.size:
        command.sizes.append(command.size(result))


def take_turns(rows, rounds, progress=sys.stderr):
    for r in range(rounds):
        for row in rows:
            turn = r % len(row.commands)
            for command in row.commands[turn:] + row.commands[:turn]:
                run_once(command)
        print("  round %d of %d done (load average %.1f)" % (r + 1, rounds, os.getloadavg()[0]),
              file=progress, flush=True)


def load_range(loads):
    low, high = min(loads), max(loads)
    return "%.1f" % low if round(low, 1) == round(high, 1) else "%.1f-%.1f" % (low, high)


def ratio_of_rounds(ours, theirs):
    return statistics.median(a / b for a, b in zip(ours.times, theirs.times))


def report(rows, out=sys.stdout):
    """Prints the table of times and the verdicts; returns False when a goal is missed."""
    table = []
    verdicts = []
    met = True
    for row in rows:
        ours = row.commands[0]
        for command in row.commands:
            line = [row.name, command.name, "%.3f" % min(command.times), "%.3f" % statistics.median(command.times),
                    load_range(command.loads), "%.0f" % (max(command.peaks) / 1024)]
            if command.sizes:
                line.append("{:,}".format(command.sizes[0]))
            else:
                line.append("")
            if command is ours:
                line += ["", "", ""]
            else:
                line.append("%.2f" % (min(ours.times) / min(command.times)))
                line.append("%.2f" % ratio_of_rounds(ours, command))
                line.append("%.4f" % (ours.sizes[0] / command.sizes[0]) if ours.sizes and command.sizes else "")
            table.append(line)
        for rival, (time_goal, size_goal) in row.goals.items():
            theirs = next(c for c in row.commands if c.name == rival)
            if time_goal is not None:
                value = ratio_of_rounds(ours, theirs)
                ok = value <= time_goal
                met = met and ok
                verdicts.append("goal %s: time %s/%s %.2f <= %.2f: %s" % (row.name, ours.name, rival, value, time_goal,
                                                                           "ok" if ok else "MISSED"))
            if size_goal is not None:
                value = ours.sizes[0] / theirs.sizes[0]
                ok = value <= size_goal
                met = met and ok
                verdicts.append("goal %s: size %s/%s %.4f <= %.4f: %s" % (row.name, ours.name, rival, value, size_goal,
                                                                           "ok" if ok else "MISSED"))
    print(tabulate(table, headers=["payload", "command", "best s", "median s", "load", "peak MiB", "bytes",
                                   "time best", "time median", "bytes ratio"],
                   colalign=("left", "left") + ("right",) * 8),
          file=out)
    for v in verdicts:
        print(v, file=out)
    return met
