#!/usr/bin/env python3
"""Holds scripts/install-deps's run list to what building the program and the plug-in uses.

    scripts/tests/package_lists.py --root SOURCE --build BUILD

`make run` installs the run list alone and configures a build without the tests. This check
watches such a build being made and fails when

  * it uses a file of a package that neither the run list nor the packages those depend on bring
    (a test-only package the run build cannot do without, such as GoogleTest found
    unconditionally, or a header or library of a package on the test list), or
  * a package of the run list is used by nothing in it, unless it is one of RUN_ONLY below,
    needed when the program runs rather than when it is built (Ardour or a test tool put on
    the run list).

What the run build uses: every file the configure `make run` makes opens, runs or finds (traced
with strace, in a scratch folder), and every file building the program and the plug-in reads:
the compilers and the libraries of the build commands of BUILD (a built tree, whatever its
options), the fonts built into them, and the headers their objects included (ninja's record).
Files are mapped to the installed packages that hold them by dpkg's own file lists.
"""

import argparse
import glob
import os
import re
import shlex
import subprocess
import sys
import tempfile

# What `make run` builds, and the icons `make install` and `make package` add.
RUN_TARGETS = ("kestova", "kestova_vst3", "kestova_icons")

# Run-list packages no file of the build comes from, and why the run list holds them.
RUN_ONLY = {
    "build-essential": "names the compilers, make and the C library's headers, whose own packages the build uses",
    "jackd2": "the JACK server the program plays through",
    "zenity": "shows the program's and the plug-in's file dialogs",
    "libgl1-mesa-dri": "the OpenGL drivers the program's window draws with",
}
# Test-list packages the run build uses when they are installed and does as well without.
OPTIONAL = {
    "ccache": "CMake puts it in front of the compilers when it is installed",
}


def fail(messages):
    for m in messages:
        print("package lists: " + m, file=sys.stderr)
    sys.exit(1)


def package_list(root, name):
    out = subprocess.run([os.path.join(root, "scripts", "install-deps"), "--list", name], check=True,
                         capture_output=True, text=True).stdout
    return out.split()


def installed_packages():
    """Installed package name -> (the names it depends on as alternatives lists, names it provides),
    and the essential packages, which every Debian system has."""
    out = subprocess.run(
        ["dpkg-query", "-W", "-f", "${Package}\t${Status}\t${Essential}\t${Depends}\t${Pre-Depends}\t${Provides}\n"],
        check=True, capture_output=True, text=True).stdout
    packages, essential = {}, set()
    for line in out.splitlines():
        name, status, is_essential, depends, pre_depends, provides = (line.split("\t") + [""] * 6)[:6]
        if not status.endswith(" installed"):
            continue
        alternatives = []
        for field in (depends, pre_depends):
            for clause in filter(None, (c.strip() for c in field.split(","))):
                alternatives.append([re.split(r"[\s(:]", a.strip(), maxsplit=1)[0] for a in clause.split("|")])
        provided = [re.split(r"[\s(]", p.strip(), maxsplit=1)[0] for p in provides.split(",") if p.strip()]
        packages[name] = (alternatives, provided)
        if is_essential == "yes":
            essential.add(name)
    return packages, essential


def closure(names, packages):
    """The installed packages the names bring: themselves and what they depend on, recursively."""
    providers = {}
    for name, (_, provided) in packages.items():
        for p in provided:
            providers.setdefault(p, []).append(name)
    seen, todo = set(), list(names)
    while todo:
        name = todo.pop()
        if name in seen or name not in packages:
            continue
        seen.add(name)
        for clause in packages[name][0]:
            for alt in clause:
                todo.extend([alt] if alt in packages else providers.get(alt, []))
    return seen


def file_owners():
    """Path -> the installed packages that hold it, from dpkg's file lists."""
    owners = {}
    for path in glob.glob("/var/lib/dpkg/info/*.list"):
        package = os.path.basename(path)[:-len(".list")].split(":")[0]
        with open(path, errors="replace") as f:
            for line in f:
                owners.setdefault(line.rstrip("\n"), set()).add(package)
    return owners


def owners_of(path, owners):
    """Packages holding the path, a link's target or the same file on the other side of /usr."""
    found = set()
    for p in {path, os.path.realpath(path)}:
        for q in (p, p[len("/usr"):] if p.startswith("/usr/") else "/usr" + p):
            found |= owners.get(q, set())
    return found


def system_file(path):
    return path.startswith("/") and not path.startswith(("/proc/", "/sys/", "/dev/", "/tmp/", "/var/")) \
        and os.path.isfile(path)


def traced_configure(root, flags):
    """The files the run configure opened, ran or found, in a scratch folder of its own."""
    with tempfile.TemporaryDirectory(prefix="kestova-run-configure-") as scratch:
        trace = os.path.join(scratch, "trace")
        build = os.path.join(scratch, "build")
        env = dict(os.environ, LC_ALL="C")
        r = subprocess.run(["strace", "-f", "-z", "-qq", "-o", trace, "-e",
                            "trace=execve,open,openat,stat,lstat,newfstatat,statx,access,faccessat,faccessat2",
                            "cmake", "-S", root, "-B", build, "-DKESTOVA_TESTS=OFF"] + flags,
                           capture_output=True, text=True, env=env)
        if r.returncode != 0:
            fail(["the run configure (-DKESTOVA_TESTS=OFF) failed:", r.stdout[-3000:], r.stderr[-3000:]])
        files = set()
        with open(trace, errors="replace") as f:
            for line in f:
                m = re.search(r'^\d+\s+\w+\((?:AT_FDCWD, )?"([^"]+)"', line)
                if m and system_file(m.group(1)):
                    files.add(m.group(1))
        return files


def run_build_files(build):
    """The files building the run targets in BUILD reads: programs, libraries, fonts, headers."""
    def ninja(*args):
        return subprocess.run(["ninja", "-C", build, "-t"] + list(args), check=True, capture_output=True,
                              text=True).stdout

    inputs = ninja("inputs", *RUN_TARGETS).split()
    files = {os.path.join(build, i) if not i.startswith("/") else i for i in inputs}
    objects = [i for i in inputs if i.endswith(".o")]
    if not objects:
        fail([f"{build} holds no objects of {', '.join(RUN_TARGETS)}: build it first"])
    for line in ninja("deps", *objects).splitlines():
        if line.startswith("    "):
            files.add(line.strip())
    compiler = None
    for command in ninja("commands", *RUN_TARGETS).splitlines():
        for word in shlex.split(command):
            if word.startswith("/usr/bin/") or word.startswith("/bin/"):
                files.add(word)
                compiler = compiler or word
            elif word.startswith("-l") and len(word) > 2:
                for suffix in (".so", ".a"):
                    lib = subprocess.run(["c++", f"-print-file-name=lib{word[2:]}{suffix}"], capture_output=True,
                                         text=True).stdout.strip()
                    if lib.startswith("/"):
                        files.add(lib)
                        break
    return {f for f in files if system_file(f)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake-flag", action="append", default=["-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                        help="the run configure's flags (the Makefile's CMAKE_FLAGS)")
    args = parser.parse_args()

    run = package_list(args.root, "run")
    everything = package_list(args.root, "test")
    problems = [f"{p} is on a list twice" for p in sorted({p for p in everything if everything.count(p) > 1})]
    packages, essential = installed_packages()
    missing = [p for p in everything if p not in packages]
    if missing:
        fail([f"not installed, so the lists cannot be checked: {' '.join(missing)} (scripts/install-deps)"])
    brought = closure(run + sorted(essential), packages)

    used = traced_configure(args.root, args.cmake_flag) | run_build_files(args.build)
    owners = file_owners()
    used_packages = set()
    for path in sorted(used):
        holders = owners_of(path, owners)
        if not holders:
            continue  # made on this machine (a cache, a generated file): no package to install
        used_packages |= holders
        if holders & brought or holders & set(OPTIONAL):
            continue
        problems.append(f"the run build uses {path} of {', '.join(sorted(holders))}, which the run list does "
                        "not bring: put it on the run list, or keep the run build from needing it")
    for p in run:
        if p not in used_packages and p not in RUN_ONLY:
            problems.append(f"{p} is on the run list, but building the program and the plug-in uses none of its "
                            "files: move it to the test list (or name it in RUN_ONLY with the reason it is needed "
                            "to run)")
    for p in RUN_ONLY:
        if p not in run:
            problems.append(f"RUN_ONLY names {p}, which is not on the run list")
    if problems:
        fail(problems)
    print(f"package lists: the run build's {len(used)} system files come from the run list's {len(brought)} "
          f"packages, and each of its {len(run)} packages is used")


if __name__ == "__main__":
    main()
