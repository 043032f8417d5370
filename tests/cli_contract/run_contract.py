#!/usr/bin/env python3
"""run_contract.py TABLE ROW TOOL_DIR... [--image NAME=PATH]...: runs one row of
the command-line contract table (contract.table) and checks it: the exit
status, standard error against the row's pattern, no sanitizer report, and
the run's time and memory within the bounds below, measured here.

TOOL_DIR: directories holding the tools (first on the PATH). The inputs the
placeholders name are made fresh in a temporary directory for each run.
"""
import os
import re
import resource
import select
import signal
import subprocess
import sys
import tempfile
import time

# A tool that reads a whole disk image, or keeps reading an endless input,
# passes both at once; a sanitizer build of the tools, the emulator
# included, stays well inside them.
MAX_SECONDS = 30
MAX_RSS_MIB = 400

SANITIZER_REPORTS = re.compile(r"AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:")


def read_row(table, name):
    for line in open(table, encoding="utf-8"):
        if not line.strip() or line.startswith("#"):
            continue
        fields = [f.strip() for f in line.rstrip("\n").split("|", 5)]
        if len(fields) == 6 and fields[0] == name:
            return fields
    sys.exit(f"{table}: no row {name}")


def make_inputs(scratch, images):
    paths = dict(images)
    paths["dir"] = os.path.join(scratch, "a-directory")
    os.mkdir(paths["dir"])
    paths["missing"] = os.path.join(scratch, "no-such-file")
    paths["empty"] = os.path.join(scratch, "empty")
    open(paths["empty"], "wb").close()
    paths["huge"] = os.path.join(scratch, "huge")
    with open(paths["huge"], "wb") as f:
        f.truncate(2 << 30)  # sparse: costs no disk
    os.mkdir(os.path.join(scratch, "output"))
    paths["out"] = os.path.join(scratch, "output", "written")
    paths["utf8"] = os.path.join(scratch, "invalid-utf8")
    with open(paths["utf8"], "wb") as f:
        f.write(b"\xff\xfe\xc3\x28 \xed\xa0\x80\x80")
    return paths


def substitute(text, paths, quote):
    return re.sub(r"\{(\w+)\}", lambda m: quote(paths[m.group(1)]), text)


def run(argv, stdin, stdout):
    """Runs argv; its status, standard error, seconds and peak RSS in MiB."""
    stdin_file = {"none": "/dev/null", "zero": "/dev/zero"}.get(stdin, stdin)
    closed = stdin == "closed"
    stdin_fd = None if closed else os.open(stdin_file, os.O_RDONLY)
    stdout_fd = os.open("/dev/full", os.O_WRONLY) if stdout == "full" else subprocess.PIPE

    def close_stdin():
        if closed:
            os.close(0)

    start = time.monotonic()
    child = subprocess.Popen(argv, stdin=stdin_fd, stdout=stdout_fd, stderr=subprocess.PIPE,
                             preexec_fn=close_stdin, start_new_session=True)
    errors = b""
    streams = [s for s in (child.stdout, child.stderr) if s is not None]
    while streams:
        left = MAX_SECONDS - (time.monotonic() - start)
        ready, _, _ = select.select(streams, [], [], max(left, 0))
        if not ready:
            os.killpg(child.pid, signal.SIGKILL)
            break
        for stream in ready:
            chunk = os.read(stream.fileno(), 65536)
            if not chunk:
                streams.remove(stream)
            elif stream is child.stderr:
                errors += chunk
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
    for fd in (stdin_fd, stdout_fd):
        if isinstance(fd, int) and fd >= 0:
            os.close(fd)
    code = os.waitstatus_to_exitcode(status)
    return code, errors.decode("utf-8", "replace"), seconds, usage.ru_maxrss / 1024


def main():
    table, name = sys.argv[1], sys.argv[2]
    tool_dirs, images = [], {}
    args = sys.argv[3:]
    while args:
        if args[0] == "--image":
            key, path = args[1].split("=", 1)
            images[key] = path
            args = args[2:]
        else:
            tool_dirs.append(args.pop(0))
    _, command, stdin, stdout, status, pattern = read_row(table, name)
    os.environ["PATH"] = os.pathsep.join(tool_dirs + [os.environ.get("PATH", "")])
    with tempfile.TemporaryDirectory() as scratch:
        paths = make_inputs(scratch, images)
        argv = [substitute(word, paths, lambda p: p) for word in command.split()]
        stdin = substitute(stdin, paths, lambda p: p)
        expected = re.compile(substitute(pattern, paths, re.escape), re.MULTILINE)
        code, errors, seconds, rss = run(argv, stdin, stdout)
    faults = []
    if seconds >= MAX_SECONDS:
        faults.append(f"still running after {MAX_SECONDS} s: killed")
    if code != int(status):
        faults.append(f"exit status {code}, expected {status}")
    if not expected.search(errors):
        faults.append(f"standard error does not match /{pattern}/")
    if SANITIZER_REPORTS.search(errors):
        faults.append("a sanitizer report on standard error")
    if rss > MAX_RSS_MIB:
        faults.append(f"peak memory {rss:.0f} MiB, more than {MAX_RSS_MIB} MiB")
    print(f"{name}: {' '.join(argv)}: exit {code}, {seconds:.2f} s, {rss:.0f} MiB")
    if faults:
        print("standard error:\n" + errors)
        print("\n".join(faults))
        sys.exit(1)


if __name__ == "__main__":
    main()
