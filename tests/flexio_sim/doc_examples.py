#!/usr/bin/env python3
"""doc_examples.py ROOT BUILD FLEXIO_SIM DOC...: runs the command examples of
the given documents, so that a stale example fails.

- Every line of a ```sh block, and every inline `flexio-sim ...` span that has
  no placeholder (an upper-case word such as N or FILE), runs from ROOT with
  FLEXIO_SIM first on the PATH and must exit 0, or with the status a closing
  comment gives (`# exits 4`). `scripts/demo.sh` stands for flexio-sim (its
  setup and build are what the test run itself did).
- Build and test commands are checked without running them: the configure
  preset and the FLEXIO_ options exist, every `--target` is a target of BUILD,
  every `ctest -R` pattern selects a test, a test or benchmark binary (of
  BUILD, for a separate benchmark tree) accepts the command's flags and
  selects something.
- A ```text block that follows an inline `flexio-sim ...` span, or a ```sh
  block of one command, is an excerpt of that command's output: each of its
  lines (but "...") must be in it.
- A ```json block holding a timeline entry must equal the entry at its index
  in the built-in scenario's --json report.
"""
import json
import os
import re
import shlex
import subprocess
import sys

PLACEHOLDER = re.compile(r"\b[A-Z][A-Z_=]*\b")


def blocks_and_spans(text):
    """Yields ('block', language, lines, preceding text) and ('span', code)."""
    lines = text.split("\n")
    i = 0
    before = []
    while i < len(lines):
        fence = re.match(r"^```(\w*)\s*$", lines[i])
        if fence:
            body = []
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            yield ("block", fence.group(1), body, "\n".join(before[-6:]))
            before = []
        else:
            for span in re.findall(r"`([^`]+)`", lines[i]):
                yield ("span", span)
            before.append(lines[i])
        i += 1


def join_continued(lines):
    """Commands of a sh block: a line continues while a quote is open or it ends in a backslash."""
    commands, current, joiner = [], "", "\n"
    for line in lines:
        if not line.strip() and not current:
            continue
        current = (current + joiner + line.strip()) if current else line
        joiner = "\n"
        if current.endswith("\\"):
            current, joiner = current[:-1].rstrip(), " "
            continue
        try:
            shlex.split(current, comments=True)
        except ValueError:  # an open quote: the command goes on
            continue
        commands.append(current)
        current = ""
    return commands


def strip_comment(command):
    return re.sub(r"\s+#[^'\"]*$", "", command).strip()


class Runner:
    def __init__(self, root, build, flexio_sim):
        self.root, self.build = root, build
        self.env = dict(os.environ, PATH=os.path.dirname(flexio_sim) + os.pathsep + os.environ.get("PATH", ""))
        self.failures = []
        self.checked = 0
        self.outputs = {}
        self._targets = None

    def fail(self, doc, what):
        self.failures.append(f"{doc}: {what}")

    def shell(self, command):
        command = re.sub(r"(^|\s)scripts/demo\.sh\b", r"\1flexio-sim", command)
        if command not in self.outputs:
            result = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=self.root, env=self.env,
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
            self.outputs[command] = result
        return self.outputs[command]

    def cmake_text(self):
        """The project's CMake files, to find the options a command sets."""
        if not hasattr(self, "_cmake_text"):
            texts = []
            for folder, _, files in os.walk(self.root):
                if "/build" in folder[len(self.root):] or "/.git" in folder[len(self.root):]:
                    continue
                for name in files:
                    if name == "CMakeLists.txt" or name.endswith(".cmake"):
                        texts.append(open(os.path.join(folder, name), encoding="utf-8").read())
            self._cmake_text = "\n".join(texts)
        return self._cmake_text

    def targets(self):
        if self._targets is None:
            out = subprocess.run(["cmake", "--build", self.build, "--target", "help"], capture_output=True,
                                 text=True).stdout
            self._targets = set(re.findall(r"^([^\s:]+):", out, re.M))
        return self._targets

    def check_build_command(self, doc, command):
        """Checks a cmake/ctest/test-binary command without running it; None when it is none of those."""
        words = shlex.split(command)
        if not words:
            return True
        if words[0] == "cmake":
            for define in (w[2:].split("=")[0] for w in words if w.startswith("-DFLEXIO_")):
                if define not in self.cmake_text():
                    self.fail(doc, f"{command}: the project has no option {define}")
            if "--preset" in words and "--build" not in words:
                preset = words[words.index("--preset") + 1]
                presets = json.load(open(os.path.join(self.root, "CMakePresets.json")))
                names = [p["name"] for p in presets.get("configurePresets", [])]
                if preset not in names:
                    self.fail(doc, f"{command}: no configure preset {preset}")
            if "--target" in words:
                for target in words[words.index("--target") + 1:]:
                    if target.startswith("-"):
                        break
                    if target not in self.targets():
                        self.fail(doc, f"{command}: no target {target}")
            return True
        if words[0] == "ctest":
            if "-R" in words:
                pattern = words[words.index("-R") + 1]
                listed = subprocess.run(["ctest", "--test-dir", self.build, "-N", "-R", pattern],
                                        capture_output=True, text=True).stdout
                if not re.search(r"Total Tests: [1-9]", listed):
                    self.fail(doc, f"{command}: selects no test")
            return True
        if re.match(r"build(-bench)?/tests/", words[0]):
            # A test or benchmark binary: the same binary of BUILD lists what
            # the command's filter selects, rather than running it.
            binary = os.path.join(self.build, words[0].split("/", 1)[1])
            bench = "/bench_" in words[0]
            filters = [w for w in words if w.startswith("--gtest_filter=") or w.startswith("--benchmark_filter=")]
            flags = [w for w in words[1:] if w.startswith("--")]
            listing = ["--benchmark_list_tests=true"] if bench else ["--gtest_list_tests"]
            listed = subprocess.run([binary] + listing + (flags if bench else filters), capture_output=True,
                                    text=True)
            if listed.returncode != 0 or not listed.stdout.strip():
                self.fail(doc, f"{command}: selects nothing ({(listed.stderr or listed.stdout).strip()[:200]})")
            return True
        if words[0].startswith("llvm-"):
            files = [w for w in words if w.startswith("build/")]
            if files and not os.path.exists(os.path.join(self.build, files[0][len("build/"):])):
                return True  # a tree without the firmware images
            command = command.replace("build/", self.build.rstrip("/") + "/")
            result = subprocess.run(["bash", "-c", command], capture_output=True, text=True)
            if result.returncode != 0:
                self.fail(doc, f"{command}: exit {result.returncode}: {result.stderr.strip()[:300]}")
            return True
        return None

    def run_command(self, doc, command):
        status = re.search(r"#\s*exits (\d+)\s*$", command)
        command = strip_comment(command)
        if not command:
            return
        self.checked += 1
        parts = [c.strip() for c in command.split("&&")]
        if all(self.check_build_command(doc, p) for p in parts):
            return
        result = self.shell(command)
        expected = int(status.group(1)) if status else 0
        if result.returncode != expected:
            self.fail(doc, f"{command}: exit {result.returncode}, not {expected}: "
                           f"{(result.stderr or result.stdout).strip()[:300]}")

    def check_excerpt(self, doc, command, lines):
        result = self.shell(command)
        self.checked += 1
        for line in lines:
            if line.strip() in ("", "...") or line.strip().startswith("... "):
                continue
            if line not in result.stdout:
                self.fail(doc, f"excerpt of `{command}` is stale: {line.strip()[:160]}")

    def check_timeline_entry(self, doc, text):
        entry = json.loads(text)
        report = json.loads(self.shell("flexio-sim --json").stdout)
        self.checked += 1
        if report["timeline"][entry["index"]] != entry:
            self.fail(doc, f"timeline entry {entry['index']} is stale: {json.dumps(entry)[:160]}")


def main(root, build, flexio_sim, docs):
    runner = Runner(root, build, flexio_sim)
    for doc in docs:
        last_span_command = None
        sh_command = None  # the command of the block before, when it held one
        for item in blocks_and_spans(open(doc, encoding="utf-8").read()):
            if item[0] == "span":
                code = item[1]
                if code.startswith("flexio-sim ") and not PLACEHOLDER.search(code[len("flexio-sim "):]):
                    runner.run_command(doc, code)
                    last_span_command = code
                continue
            _, language, body, before = item
            if language == "sh":
                commands = join_continued(body)
                for command in commands:
                    runner.run_command(doc, command)
                sh_command = strip_comment(commands[0]) if len(commands) == 1 else None
                continue
            after_sh, sh_command = sh_command, None
            if language == "text" and last_span_command and last_span_command in before:
                runner.check_excerpt(doc, last_span_command, body)
            elif language == "text" and after_sh:
                runner.check_excerpt(doc, after_sh, body)
            elif language == "json":
                text = "\n".join(body)
                try:
                    value = json.loads(text)
                except ValueError:
                    continue
                if isinstance(value, dict) and {"index", "kind", "name"} <= value.keys():
                    runner.check_timeline_entry(doc, text)
    for failure in runner.failures:
        print(failure)
    print(f"{runner.checked} examples checked in {len(docs)} documents: {len(runner.failures)} stale")
    return 1 if runner.failures or runner.checked == 0 else 0


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit("usage: doc_examples.py ROOT BUILD FLEXIO_SIM DOC...")
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]))
