#!/usr/bin/python3
"""The benchmarks' payloads: what users ship, taken from files Debian's packages installed on this
machine, copied once into FOLDER (each payload anew only when this script is newer than it).

FOLDER/python/    Python's standard library as Debian's python3 installed it (sysconfig's stdlib
                  folder, /usr/lib/python3.X), regular files only: symbolic links are left out.
FOLDER/include/   /usr/include, the headers of the -dev packages installed, the same way.
FOLDER/mixed/     the synthetic tree of the dialog-cost benchmark (dialog_cost/make_files.py, its
                  fixed seed): 5,000 small files of mixed kinds in 250 folders, 31 MB.
FOLDER/text80/text80.txt      80 MB of text: the documentation in /usr/share/doc and the licences,
                  then the compressed documentation and manual pages expanded, in name order.
FOLDER/binary80/binary80.bin  80 MB of the shared libraries and programs in /usr/lib and /usr/bin
                  (over 16 KiB each), in name order.

The copies keep each file's modification time; the folders are made as the files need them.
usage: payloads.py FOLDER [NAME...]
"""
import gzip
import os
import random
import shutil
import stat
import sys
import sysconfig

HERE = os.path.dirname(os.path.abspath(__file__))
BIG = 80 * 1000 * 1000
NAMES = ("python", "include", "mixed", "text80", "binary80")


def regular_files(top):
    """Every regular file below top in bytewise name order, symbolic links left out (not followed)."""
    found = []
    for folder, subfolders, files in os.walk(top, followlinks=False):
        subfolders.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            st = os.lstat(path)
            if stat.S_ISREG(st.st_mode) and os.access(path, os.R_OK):
                found.append((path, st))
    return sorted(found)


def copy_tree(source, target):
    for path, st in regular_files(source):
        to = os.path.join(target, os.path.relpath(path, source))
        os.makedirs(os.path.dirname(to), exist_ok=True)
        shutil.copyfile(path, to)
        os.utime(to, ns=(st.st_atime_ns, st.st_mtime_ns))


def write_joined(target, pieces):
    """The bytes of the pieces one after the other, up to BIG bytes."""
    written = 0
    with open(target, "wb") as out:
        for read in pieces:
            try:
                data = read()
            except OSError:
                continue
            data = data[:BIG - written]
            out.write(data)
            written += len(data)
            if written == BIG:
                return
    raise SystemExit("payloads: less than %d bytes for %s" % (BIG, target))


def text_pieces():
    plain = []
    for top in ("/usr/share/doc", "/usr/share/common-licenses"):
        plain += [p for p, st in regular_files(top) if not p.endswith(".gz") and st.st_size < 2 << 20]
    packed = []
    for top in ("/usr/share/doc", "/usr/share/man"):
        packed += [p for p, st in regular_files(top) if p.endswith(".gz")]
    for p in plain:
        yield lambda p=p: open(p, "rb").read()
    for p in packed:
        yield lambda p=p: gzip.open(p).read()


def binary_pieces():
    for top in ("/usr/lib", "/usr/bin"):
        for p, st in regular_files(top):
            if st.st_size > 16 << 10 and (".so" in os.path.basename(p) or st.st_mode & stat.S_IXUSR):
                yield lambda p=p: open(p, "rb").read()


def write_mixed(target):
    sys.path.insert(0, os.path.join(HERE, "dialog_cost"))
    import make_files  # the dialog-cost benchmark's generator: the same tree as its "small"

    folders, files = make_files.small_tree(random.Random(make_files.SEED))
    make_files.write_tree(target, folders, files)


def write_payload(name, target):
    if name == "python":
        copy_tree(sysconfig.get_path("stdlib"), target)
    elif name == "include":
        copy_tree("/usr/include", target)
    elif name == "mixed":
        write_mixed(target)
    elif name == "text80":
        os.makedirs(target)
        write_joined(os.path.join(target, "text80.txt"), text_pieces())
    elif name == "binary80":
        os.makedirs(target)
        write_joined(os.path.join(target, "binary80.bin"), binary_pieces())


def main():
    folder = sys.argv[1]
    names = sys.argv[2:] or NAMES
    os.makedirs(folder, exist_ok=True)
    for name in names:
        if name not in NAMES:
            raise SystemExit("payloads: no payload named %s" % name)
        target = os.path.join(folder, name)
        stamp = target + ".done"
        if os.path.exists(stamp) and os.path.getmtime(stamp) >= os.path.getmtime(__file__):
            continue
        print("payloads: writing %s" % target, file=sys.stderr, flush=True)
        for old in (target, target + ".tmp"):
            shutil.rmtree(old, ignore_errors=True)
        write_payload(name, target + ".tmp")
        os.rename(target + ".tmp", target)
        open(stamp, "w").close()


if __name__ == "__main__":
    main()
