#!/usr/bin/env python3
"""The Windows agent as a service, and its crash report, end to end under Wine.

    service_e2e.py --agent <exe> --crash-agent <exe> --wine-run <script>
                   [--native-get <path>] --work-dir <dir> --case <case>

The service cases run in a Wine prefix of their own inside the work folder,
so that the services they install are seen by nobody else; whatever happens,
they stop and uninstall what they installed and stop that prefix's
wineserver at the end.

Cases:
  tasks      install (twice), start, passive checks from the native get
             program and a raw peer, stop, uninstall (twice), the run task
             without -f, and the names and command line of -m.
  busy_stop  a stop while the active-checks thread waits on an upload that
             its server never answers and a passive peer is half-way through
             its request: the service still stops within the stop's limits
             and leaves no thread behind.
  crash      a test build of the agent whose item key "test.crash" writes
             through a null pointer in the listener thread: the log holds the
             crash report with symbol names and source lines, and every frame
             by module and offset; with --addr2line, the faulting frame's
             offset resolves in the symbol file beside the program.

Windows output has CR LF line ends; CR is dropped before comparing.
"""

import argparse
import os
import re
import socket
import subprocess
import sys
import time

from active_fake_server import ANSWER, SILENT, ActiveServer, item, list_answer
from expect import Failure, check, wait_until
from framing import HEADER, frame, recv_exact
import framing
from ports import free_port, port_is_free, port_taken, start_on_free_port
from programs import STOPPED, fresh_dir, log_messages, prefixed_stderr, read_text, strip_cr, windows_path, write_file

SERVICE = "Orvane Agent"

# Limits of the stop: threads that are leaving get this long before they are
# asked to end, and the service tells the manager to wait this long for it.
GRACE = 1
STOP_WAIT_HINT = 4
TIMEOUT = 3

# Safety limits: a hang fails the test instead of blocking it.
RUN_DEADLINE = 120
START_DEADLINE = 90
# Creating a new prefix runs Wine's whole first-start set-up, which on a
# busy machine has taken more than RUN_DEADLINE.
BOOT_DEADLINE = 300


class Wine:
    """Runs programs under Wine: in a prefix of the test's own, or (prefix
    None) through the build's runner in the build's prefix."""

    def __init__(self, args, prefix):
        self.args = args
        self.prefix = prefix
        self.env = dict(os.environ)
        if prefix:
            # Plain wine: the build's runner also runs wineboot, which leaves
            # two service managers in a new prefix, each with its own list
            # of services.
            self.env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
            self.runner = ["wine"]
        else:
            self.runner = [args.wine_run]

    def run(self, argv, cwd):
        p = subprocess.run(self.runner + argv, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=RUN_DEADLINE)
        return p.returncode, strip_cr(p.stdout), strip_cr(p.stderr)

    def popen(self, argv, cwd, env=None):
        return subprocess.Popen(self.runner + argv, cwd=cwd, env=dict(self.env, **(env or {})),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def server(self, *flags):
        subprocess.run(["wineserver"] + list(flags), env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=RUN_DEADLINE)

    def stop_server(self):
        self.server("-k")
        self.server("-w")

    def boot(self):
        """Starts the prefix's server and its background programs (the
        service manager among them) with their output going nowhere, so that
        they never hold a later program's output pipes open."""
        self.server("-p300")
        subprocess.run(self.runner + [self.args.agent, "-V"], cwd=self.args.work_dir, env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=BOOT_DEADLINE)

    def prepare(self):
        """Boots the prefix with a long start time-out for services: a program
        under Wine on a busy machine may take longer to start than the
        service manager waits by default. The manager reads it when it
        starts, so the prefix is started again."""
        self.boot()
        rc, out, err = self.run(["reg", "add", "HKLM\\System\\CurrentControlSet\\Control", "/v",
                                 "ServicesPipeTimeout", "/t", "REG_DWORD", "/d", "120000", "/f"], self.args.work_dir)
        check(rc == 0, "cannot set the services' start time-out: %s %s" % (out, err))
        self.stop_server()
        self.boot()

    def registry_value(self, key, name):
        """(type, data) of a registry value, or None."""
        rc, out, _ = self.run(["reg", "query", key, "/v", name], self.args.work_dir)
        if rc != 0:
            return None
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[0] == name:
                return parts[1], parts[2] if len(parts) == 3 else ""
        return None


# The manager of a newly booted prefix holds its database locked while it
# starts Wine's own services; a service that ended because its port was taken
# may not be marked stopped yet. Either way a start is tried again.
MANAGER_BUSY = ("[0x0000041F]", "[0x00000420]")


def start_service(task):
    """(status, stderr lines) of task(), a run of the agent's start task,
    run again while the service manager is busy as above."""
    end = time.monotonic() + START_DEADLINE
    while True:
        rc, lines = task()
        busy = rc == 1 and len(lines) == 1 and any(code in lines[0] for code in MANAGER_BUSY)
        if not busy or time.monotonic() > end:
            return rc, lines
        time.sleep(0.5)


class Agent:
    """The agent program run for one task, its messages compared."""

    def __init__(self, args, wine):
        self.args = args
        self.wine = wine

    def task(self, options, conf="agent.conf"):
        """Exit status and standard error lines (without the prefix)."""
        rc, out, err = self.wine.run([self.args.agent, "-c", conf] + options, self.args.work_dir)
        return rc, prefixed_stderr(err)

    def expect(self, options, status, lines, conf="agent.conf"):
        actual = self.task(options, conf)
        check(actual == (status, lines), "%s: expected %r, got %r" % (" ".join(options), (status, lines), actual))

    def start(self, options=(), conf="agent.conf"):
        """Starts the service."""
        name = SERVICE + (" [h1]" if "-m" in options else "")
        rc, lines = start_service(lambda: self.task(["-s"] + list(options), conf))
        check((rc, lines) == (0, ["service [%s] started successfully" % name]), "-s: got %r" % ((rc, lines),))

    def timed_version(self):
        start = time.monotonic()
        rc, out, _ = self.wine.run([self.args.agent, "-V"], self.args.work_dir)
        check(rc == 0 and out.startswith("orvane_duvure "), "the agent does not run: %r" % out)
        return time.monotonic() - start


def agent_conf(work_dir, port, hostname="test", extra=""):
    return ("Hostname=%s\nServer=127.0.0.1\nListenIP=127.0.0.1\nListenPort=%d\nStartAgents=2\nTimeout=%d\n"
            "LogType=file\nLogFile=%s\n%s" % (hostname, port, TIMEOUT,
                                               windows_path(os.path.join(work_dir, "agent.log")), extra))


def ask(port, key):
    """The agent's framed answer to key, read until it closes."""
    return framing.ask(port, frame(key))


class Service:
    """Installs the service in the test's prefix and, on leaving, removes
    whatever is left of it, whatever happened."""

    def __init__(self, agent, options=(), conf="agent.conf"):
        self.agent = agent
        self.options = list(options)
        self.conf = conf

    def __enter__(self):
        return self

    def __exit__(self, kind, value, tb):
        for task in ("-x", "-d"):
            try:
                self.agent.task([task] + self.options, self.conf)
            except Exception:
                pass
        return False


def wait_started(log, port):
    """Waits until the agent that logs to log has started its threads and
    answers agent.ping on port: True; or False when it said that the port was
    taken. Its log is then moved aside, so that the next start writes one of
    its own."""
    wait_until(lambda: "agent #3 started [listener #2]" in log_messages(read_text(log)) or port_taken(read_text(log)),
               START_DEADLINE, "the service's threads:\n" + read_text(log))
    if port_taken(read_text(log)):
        set_aside(log, port)
        return False
    check(ask(port, "agent.ping") == frame("1"), "the service does not answer agent.ping")
    return True


def set_aside(log, port):
    """Moves the log of an agent that found port taken aside."""
    os.replace(log, "%s.port-%d-taken" % (log, port))


def serve(log, start, first=None):
    """Starts the agent with start(port), which writes the port into its
    configuration and starts it, until it listens on a port that was not
    taken meanwhile; first, when given, is the port it was started on
    already. Returns that port."""
    def attempt(port):
        if port != first:
            start(port)
        return wait_started(log, port) or None
    return start_on_free_port(attempt, first=first)[0]


def check_stopped(log, port, seconds):
    """The service ends within seconds: its port is free, its log ends with the
    stop banner and no thread was left running."""
    wait_until(lambda: port_is_free(port, lingering_ok=True) and STOPPED in log_messages(read_text(log)), seconds,
               "the service to stop within %.1f s:\n%s" % (seconds, read_text(log)))
    messages = log_messages(read_text(log))
    check(messages[-1:] == [STOPPED], "the log does not end with the stop banner:\n" + read_text(log))
    check(not any("did not stop in time" in m for m in messages), "a thread did not stop:\n" + read_text(log))


# ---------------------------------------------------------------- the cases

def case_tasks(args, wine):
    agent = Agent(args, wine)
    log = os.path.join(args.work_dir, "agent.log")

    def configure(port):
        write_file(os.path.join(args.work_dir, "agent.conf"), agent_conf(args.work_dir, port))

    # The tasks before the start read the configuration too; the start
    # writes it again with the port the service is to listen on.
    configure(free_port())
    agent.timed_version()

    # Run from a console without -f: nothing to dispatch, and a hint.
    agent.expect([], 0, ["use foreground option to run Orvane agent as console application"])

    exe = windows_path(args.agent)
    key = "HKLM\\System\\CurrentControlSet\\Services\\" + SERVICE
    source_key = "HKLM\\System\\CurrentControlSet\\Services\\EventLog\\System\\" + SERVICE

    with Service(agent):
        agent.expect(["-i"], 0, ["service [%s] installed successfully" % SERVICE,
                                 "event source [%s] installed successfully" % SERVICE])
        image = wine.registry_value(key, "ImagePath")
        check(image is not None and image[1] == '"%s" --config "%s"' % (
            exe, windows_path(os.path.join(args.work_dir, "agent.conf"))), "service command line: %r" % (image,))
        check(wine.registry_value(key, "Description") == ("REG_SZ", "Provides system monitoring"),
              "description: %r" % (wine.registry_value(key, "Description"),))
        check(wine.registry_value(source_key, "EventMessageFile") == ("REG_EXPAND_SZ", exe),
              "message file: %r" % (wine.registry_value(source_key, "EventMessageFile"),))
        check(wine.registry_value(source_key, "TypesSupported") == ("REG_DWORD", "0x7"),
              "types: %r" % (wine.registry_value(source_key, "TypesSupported"),))

        agent.expect(["-i"], 1, ["ERROR: service [%s] already exists" % SERVICE])

        port = serve(log, lambda port: (configure(port), agent.start()))

        if os.path.exists(args.native_get):
            p = subprocess.run([args.native_get, "-s", "127.0.0.1", "-p", str(port), "-k", "agent.version"],
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_DEADLINE)
            check((p.returncode, p.stdout) == (0, b"3.0.31-4\n"),
                  "native get: %r" % ((p.returncode, p.stdout, p.stderr),))
        else:
            print("native get program %s missing: the raw peer alone asks the service" % args.native_get)
        check(ask(port, "agent.hostname") == frame("test"), "agent.hostname is not answered")

        agent.expect(["-x"], 0, ["service [%s] stopped successfully" % SERVICE])
        check_stopped(log, port, START_DEADLINE)

        agent.expect(["-d"], 0, ["service [%s] uninstalled successfully" % SERVICE,
                                 "event source [%s] uninstalled successfully" % SERVICE])
        check(wine.registry_value(source_key, "EventMessageFile") is None, "the event source is still there")

    for task, verb in (("-d", "remove"), ("-s", "start"), ("-x", "stop")):
        rc, lines = agent.task([task])
        check(rc == 1 and len(lines) == 1 and lines[0].startswith("ERROR: cannot open service [%s]: " % SERVICE),
              "%s of a missing service: %r" % (task, (rc, lines)))

    # -m: the service and its source carry the host name, and the command
    # line asks for the same names.
    named = "%s [h1]" % SERVICE
    write_file(os.path.join(args.work_dir, "h1.conf"), agent_conf(args.work_dir, port, "h1"))
    with Service(agent, ["-m"], "h1.conf"):
        agent.expect(["-i", "-m"], 0, ["service [%s] installed successfully" % named,
                                       "event source [%s] installed successfully" % named], "h1.conf")
        image = wine.registry_value("HKLM\\System\\CurrentControlSet\\Services\\" + named, "ImagePath")
        check(image is not None and image[1] == '"%s" --multiple-agents --config "%s"' % (
            exe, windows_path(os.path.join(args.work_dir, "h1.conf"))), "command line of -m: %r" % (image,))
        check(wine.registry_value("HKLM\\System\\CurrentControlSet\\Services\\EventLog\\System\\" + named,
                                  "EventMessageFile") == ("REG_EXPAND_SZ", exe), "no event source for -m")
        agent.expect(["-d", "-m"], 0, ["service [%s] uninstalled successfully" % named,
                                       "event source [%s] uninstalled successfully" % named], "h1.conf")


def case_busy_stop(args, wine):
    agent = Agent(args, wine)
    log = os.path.join(args.work_dir, "agent.log")
    server = ActiveServer(list_answer([item("agent.ping", delay=1)]), data_mode=SILENT)

    def configure(port):
        write_file(os.path.join(args.work_dir, "agent.conf"),
                   agent_conf(args.work_dir, port, extra="ServerActive=127.0.0.1:%d\nBufferSend=1\n" % server.port))

    try:
        configure(free_port())
        with Service(agent):
            agent.expect(["-i"], 0, ["service [%s] installed successfully" % SERVICE,
                                     "event source [%s] installed successfully" % SERVICE])
            port = serve(log, lambda port: (configure(port), agent.start()))

            # The active-checks thread waits on an upload nobody answers, and
            # a passive peer has sent half a request. Later uploads (the last
            # one on the way out among them) are answered.
            check(server.wait_for(lambda s: len(s.uploads(answered_only=False)) > 0, START_DEADLINE),
                  "no upload reached the server")
            with server.cond:
                server.data_mode = ANSWER
            with socket.create_connection(("127.0.0.1", port), timeout=30) as peer:
                peer.sendall(HEADER)
                # What the stop may take: the grace for threads on their way
                # out, the longest blocking call (Timeout), the stop's wait
                # hint, and one start of a program under Wine as measured now.
                limit = agent.timed_version() + GRACE + TIMEOUT + STOP_WAIT_HINT
                start = time.monotonic()
                agent.expect(["-x"], 0, ["service [%s] stopped successfully" % SERVICE])
                check_stopped(log, port, max(0.0, limit - (time.monotonic() - start)))
                check(recv_exact(peer, 1) == b"", "the half-asked peer got an answer")

            agent.expect(["-d"], 0, ["service [%s] uninstalled successfully" % SERVICE,
                                     "event source [%s] uninstalled successfully" % SERVICE])
    finally:
        server.stop()


def case_crash(args, wine):
    log = os.path.join(args.work_dir, "agent.log")
    procs = []

    def start(port):
        # An agent that found its port taken has ended, or is ending.
        if procs:
            procs[-1].wait(timeout=RUN_DEADLINE)
        write_file(os.path.join(args.work_dir, "agent.conf"), agent_conf(args.work_dir, port))
        # Without a crash debugger, as on a host where none is set up: the
        # process then ends itself with the exception's code. Wine's own
        # debugger ends it from outside, and under load the exit status Wine
        # then reports is now and then 0.
        procs.append(wine.popen([args.crash_agent, "-c", "agent.conf", "-f"], args.work_dir,
                                env={"ORV_WINEDLLOVERRIDES": "winedbg.exe=d"}))

    try:
        port = serve(log, start)
        proc = procs[-1]
        try:
            ask(port, "test.crash")
        except OSError:
            pass
        status = proc.wait(timeout=RUN_DEADLINE)
    finally:
        for proc in procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    text = read_text(log)
    messages = log_messages(text)
    # Wine passes on the low byte of the exception code (0xC0000005).
    check(status == 0x05, "the crashed agent ended with status %d, not the access violation's" % status)
    first = [i for i, m in enumerate(messages) if m.startswith("Unhandled exception ")]
    check(len(first) == 1, "no crash report:\n" + text)
    report = messages[first[0]:]
    check(re.fullmatch(r"Unhandled exception c0000005 detected at 0x[0-9A-F]{16}\. Crashing \.\.\.", report[0]),
          "first line: %r" % report[0])
    check(report[1:2] == ["====== Fatal information: ======"], "no fatal information line:\n" + text)
    check(re.fullmatch(r"Program counter: 0x[0-9a-f]{8,16}", report[2]), "program counter: %r" % report[2])
    check(report[3] == "=== Registers: ===", "no register block:\n" + text)
    names = ["r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "rdi", "rsi", "rbp", "rbx", "rdx", "rax", "rcx",
             "rsp", "efl", "csgsfs"]
    for name, line in zip(names, report[4:22]):
        check(re.fullmatch(r"%-7s = [ 0-9a-f]{16} = [ 0-9]{20} = [ 0-9-]{20}" % re.escape(name), line),
              "register line: %r" % line)
    check(report[22] == "=== Backtrace: ===", "no backtrace:\n" + text)
    end = report.index("================================")
    check("=== Frames by module: ===" in report[23:end], "no frames by module:\n" + text)
    by_module = report.index("=== Frames by module: ===")
    frames = report[23:by_module]
    check(frames, "no frame lines:\n" + text)
    numbers = [int(f.split(":", 1)[0]) for f in frames]
    check(numbers == list(range(len(frames), 0, -1)), "frame numbers: %r" % numbers)
    exe = re.escape(windows_path(args.crash_agent))
    fault = re.compile(r"\d+: %s\(crash_agent_fault\S*\+0x[0-9a-f]+ \S*crash_agent\.cpp:\d+\) \[0x[0-9a-f]+\]"
                       % exe, re.IGNORECASE)
    check(fault.fullmatch(frames[0]), "the first frame is not the faulting function with its line: %r" % frames[0])
    check(any("crash_metric" in f for f in frames), "the handler is not in the backtrace:\n" + text)

    # The same frames by module and offset, numbered alike; the faulting
    # frame's offset, added to the program's image base, is the function and
    # line in the symbol file beside the program, as the guide tells.
    modules = report[by_module + 1:end]
    check([int(m.split(":", 1)[0]) for m in modules] == numbers, "frames by module: %r" % modules)
    own = re.compile(r"\d+: %s\+0x([0-9a-f]+)" % exe, re.IGNORECASE).fullmatch(modules[0])
    check(own, "the faulting frame is not in the program by module: %r" % modules[0])
    pc = int(re.search(r"\[0x([0-9a-f]+)\]$", frames[0]).group(1), 16)
    check(all(re.fullmatch(r"\d+: (\S.*\+0x[0-9a-f]+|\(unknown\))", m) for m in modules),
          "a frame by module is neither a module and offset nor unknown: %r" % modules)
    if args.addr2line:
        symbols = os.path.splitext(args.crash_agent)[0] + ".debug"
        address = image_base(args.crash_agent) + int(own.group(1), 16)
        resolved = subprocess.run([args.addr2line, "-f", "-C", "-e", symbols, "0x%x" % address],
                                  capture_output=True, text=True, timeout=60, check=True).stdout.split("\n")
        check(resolved[0].startswith("crash_agent_fault") and re.search(r"crash_agent\.cpp:\d+", resolved[1]),
              "the symbol file resolves the faulting frame's offset to %r, not to crash_agent_fault" % resolved[:2])
        check(pc - int(own.group(1), 16) & 0xfff == 0, "the module base 0x%x is not page-aligned"
              % (pc - int(own.group(1), 16)))


def image_base(path):
    """The preferred load address in a PE32+ program's optional header."""
    with open(path, "rb") as f:
        head = f.read(4096)
    pe = int.from_bytes(head[0x3C:0x40], "little")
    check(head[pe:pe + 4] == b"PE\0\0" and head[pe + 24:pe + 26] == b"\x0b\x02", "%s is not a PE32+ program" % path)
    return int.from_bytes(head[pe + 48:pe + 56], "little")


CASES = {"tasks": case_tasks, "busy_stop": case_busy_stop, "crash": case_crash}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--agent", required=True)
    parser.add_argument("--crash-agent", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--native-get", default="")
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--addr2line", default="")
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    args = parser.parse_args()
    for name in ("agent", "crash_agent", "wine_run", "native_get", "work_dir"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))

    # A service case owns its prefix; the crash case runs in the build's.
    own_prefix = args.case != "crash"
    prefix = os.path.join(args.work_dir, "wineprefix")
    if own_prefix and os.path.isdir(prefix):
        Wine(args, prefix).stop_server()
    fresh_dir(args.work_dir)
    wine = Wine(args, prefix if own_prefix else None)

    try:
        if own_prefix:
            wine.prepare()
        CASES[args.case](args, wine)
    except Failure as e:
        print("FAILED: %s\n%s" % (args.case, e))
        return 1
    except subprocess.TimeoutExpired as e:
        print("FAILED: %s: a program did not end: %s" % (args.case, e))
        return 1
    finally:
        if own_prefix:
            wine.stop_server()

    print("PASSED: %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
