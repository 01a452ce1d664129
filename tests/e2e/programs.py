"""Running the built programs in the end-to-end tests, natively or through
the build's emulator: their command lines, their output without carriage
returns (a Windows program's output under the emulator has CR LF line ends),
their standard error without the program prefix, the agent's log lines, and
the start and stop of a program that runs in the foreground."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import threading

from expect import Failure

# Standard error lines begin with the program name and thread number
# ("orvane_duvure [1234]: "); log lines with the thread number and the local
# time.
STDERR_PREFIX = re.compile(r"^[A-Za-z0-9_.]+ \[\d+\]: ")
ANY_STDERR_PREFIX = re.compile(r"^\S+ \[\d+\]: ")
LOG_HEADER = re.compile(r"^ {0,5}(\d{1,6}):\d{8}:\d{6}\.\d{3} ")

VERSION_LINE = "Orvane 3.0.31-4 (revision 3e15255cda)."
STOPPED = "Orvane Agent stopped. " + VERSION_LINE

# A program that stops on a signal gets this long.
STOP_DEADLINE = 30


def emulator_for(program, emulator):
    """The emulator's command ("cmd|arg|..." as CMake passes it) for a Windows
    program; nothing for a native one."""
    return [part for part in emulator.split("|") if part] if program.endswith(".exe") else []


def command(program, emulator, args):
    return emulator + [program] + [str(a) for a in args]


def strip_cr(data):
    """Text without carriage returns; bytes are read as UTF-8."""
    if isinstance(data, bytes):
        data = data.decode("utf-8", "replace")
    return data.replace("\r", "")


def stderr_lines(data):
    """The lines of standard error, each without the program prefix."""
    return [ANY_STDERR_PREFIX.sub("", line, count=1) for line in strip_cr(data).splitlines()]


def prefixed_stderr(data):
    """The same, where every line must have the prefix."""
    lines = []
    for line in strip_cr(data).splitlines():
        if not STDERR_PREFIX.match(line):
            raise Failure("standard error line without the program prefix: %r" % line)
        lines.append(STDERR_PREFIX.sub("", line, count=1))
    return lines


def log_messages(text):
    """The messages of the log lines in text; other lines are skipped."""
    return [LOG_HEADER.sub("", line, count=1) for line in text.split("\n") if LOG_HEADER.match(line)]


def windows_path(path):
    """The emulator's path of a local file: the Z: drive is the root folder."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def write_file(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return path


def read_text(path):
    """A text file without carriage returns; "" while it does not exist."""
    try:
        with open(path, "rb") as f:
            return strip_cr(f.read())
    except FileNotFoundError:
        return ""


def fresh_dir(path):
    """An empty folder at path, whatever was there before."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def cases_of(names):
    """The cases of a script, by name: its functions named case_<name>."""
    return {name[len("case_"):]: f for name, f in names.items() if name.startswith("case_")}


def case_arguments(cases):
    """The command line of a script that runs one case with one program:
    --program, --emulator ("cmd|arg|..." as CMake passes it; used for a
    Windows program only), --work-dir (emptied first) and --case. The
    program's path comes back absolute and the emulator as a list."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--case", required=True, choices=sorted(cases))
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.emulator = emulator_for(args.program, args.emulator)
    fresh_dir(args.work_dir)
    return args


class Result:
    """A program that ended: its exit code, standard output and standard
    error lines (without the prefix), all without carriage returns."""

    def __init__(self, code, stdout, stderr):
        self.code = code
        self.stdout = strip_cr(stdout)
        self.stderr = stderr_lines(stderr)

    def __str__(self):
        return "exit %s\n--- stdout:\n%s--- stderr:\n%s" % (self.code, self.stdout, "\n".join(self.stderr))


def run(cmd, cwd, timeout, stdin=None):
    """Runs cmd to its end with stdin (bytes) as its input, or none."""
    if stdin is None:
        p = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    else:
        p = subprocess.run(cmd, cwd=cwd, input=stdin, capture_output=True, timeout=timeout)
    return Result(p.returncode, p.stdout, p.stderr)


class Program:
    """A built program that runs to its end in the work folder, through the
    emulator when it has one."""

    def __init__(self, path, emulator, work_dir, timeout):
        self.path = path
        self.emulator = emulator
        self.work_dir = work_dir
        self.timeout = timeout

    def command(self, args):
        return command(self.path, self.emulator, args)

    def run(self, args, stdin=None):
        cmd = self.command(args)
        # A Windows program that runs to its end goes through the build's
        # runner with its retry of Wine's own start-up failure (a run that
        # ends at once with a failure and no output at all), as the test
        # programs do: every program here writes before it fails, and the
        # runner reports each retry and refuses a second one of the same
        # command. Programs that stay running are started as they are.
        if self.emulator and os.path.basename(self.emulator[-1]) == "wine-run":
            cmd = self.emulator + ["--retry-silent-start"] + cmd[len(self.emulator):]
            result = run(cmd, self.work_dir, self.timeout, stdin)
            # The runner's own announcement of a retry is not the program's.
            result.stderr = [line for line in result.stderr if not line.startswith("wine-run: ")]
            return result
        return run(cmd, self.work_dir, self.timeout, stdin)


class OutputReader:
    """Collects a program's output in a thread, without carriage returns;
    waits for a text with a deadline."""

    def __init__(self, stream):
        self.text = ""
        self.cond = threading.Condition()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for chunk in iter(lambda: stream.read1(65536), b""):
            with self.cond:
                self.text += strip_cr(chunk)
                self.cond.notify_all()

    def wait_for(self, predicate, seconds):
        """Waits until predicate(text so far) holds; False when the time ran
        out first."""
        with self.cond:
            return self.cond.wait_for(lambda: predicate(self.text), timeout=seconds)

    def messages(self):
        with self.cond:
            return log_messages(self.text)

    def finish(self):
        """All the output, once the program has closed it."""
        self.thread.join(timeout=STOP_DEADLINE)
        with self.cond:
            return self.text


def start(cmd, cwd):
    """Starts cmd in cwd without input; its standard output and error go to
    an OutputReader. Returns the process and the reader."""
    proc = subprocess.Popen(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    return proc, OutputReader(proc.stdout)


def stop(proc, seconds=STOP_DEADLINE, sig=signal.SIGINT):
    """Sends sig to a process that still runs and waits up to seconds for it
    to end. Its exit status; None when it did not end in time and was
    killed."""
    if proc.poll() is None:
        proc.send_signal(sig)
    try:
        return proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        kill(proc)
        return None


def kill(proc):
    if proc.poll() is None:
        proc.kill()
    proc.wait()
