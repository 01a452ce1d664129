#!/usr/bin/env python3
"""The buffer file through a server outage, kills and a restart of the host.

    buffer_torture_e2e.py --program <agent> [--emulator <cmd|arg|...>] [--terminator <helper.exe>]
                          --work-dir <dir> --case torture [--outage <seconds>] [--seed <n>]

The agent gets its list (an ordinary item every second and a log[] item on a
file that a thread keeps writing numbered lines to) from a fake server, which
then goes away. During the outage the agent is killed (SIGKILL; the Windows
agent with TerminateProcess, through the --terminator helper) at random
moments twice, stopped
normally once, and started again each time with its buffer file and no
server, the last start standing for a restart of the host. When the server
comes back every line written during the outage must arrive, in order; a line
may come twice only when it was in flight at a kill, at most one batch per
kill. The ordinary item's values arrive in the order of their clocks.

The suite runs it with a short outage; the benchmark script runs the same
with a longer one (--outage).
"""

import argparse
import os
import random
import subprocess
import sys
import threading
import time

from active_fake_server import ActiveServer, item, list_answer
from expect import Failure, check
from programs import LOG_HEADER, STOP_DEADLINE, STOPPED, OutputReader, command, emulator_for, fresh_dir, kill, \
    start, stop, windows_path, write_file

HOST = "torture-host"
BUFFER_SIZE = 10
START_DEADLINE = 90
CATCH_UP_DEADLINE = 120


class Writer:
    """Appends "line <n>" to the file ten times a second."""

    def __init__(self, path):
        self.path = path
        self.count = 0
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self.thread.start()

    def _run(self):
        while not self.stopping.wait(0.1):
            with self.lock:
                self.count += 1
                with open(self.path, "a", newline="\n") as f:
                    f.write("line %d\n" % self.count)

    def stop(self):
        self.stopping.set()
        self.thread.join()
        with self.lock:
            return self.count


class Agent:
    """The agent; with terminable and a terminator (the Windows build), it is
    started through the terminator, which ends it with TerminateProcess."""

    def __init__(self, args, conf, terminable=False):
        self.terminated = terminable and bool(getattr(args, "terminator", None))
        if self.terminated:
            cmd = command(args.terminator, args.emulator, [windows_path(args.program), "-c", conf, "-f"])
            self.proc = subprocess.Popen(cmd, cwd=args.work_dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.STDOUT)
            self.reader = OutputReader(self.proc.stdout)
        else:
            self.proc, self.reader = start(command(args.program, args.emulator, ["-c", conf, "-f"]), args.work_dir)

    def messages(self):
        with self.reader.cond:
            return [LOG_HEADER.sub("", line, count=1) for line in self.reader.text.split("\n")[:-1]
                    if LOG_HEADER.match(line)]

    def wait_for(self, predicate, seconds, what):
        end = time.monotonic() + seconds
        while not predicate(self.messages()):
            if self.proc.poll() is not None:
                raise Failure("the agent ended while waiting for %s:\n%s" % (what, self.reader.text))
            left = end - time.monotonic()
            if left <= 0:
                raise Failure("no %s within %d seconds:\n%s" % (what, seconds, self.reader.text))
            with self.reader.cond:
                self.reader.cond.wait(min(left, 0.5))

    def kill(self):
        # The Windows agent is ended with TerminateProcess, as a Windows host
        # kills it: at once, without any of its own code.
        if self.terminated and self.proc.poll() is None:
            self.proc.stdin.write(b"terminate\n")
            self.proc.stdin.close()
            try:
                status = self.proc.wait(timeout=STOP_DEADLINE)
            except subprocess.TimeoutExpired:
                status = None
            if status != 1:
                kill(self.proc)
                raise Failure("TerminateProcess did not end the agent (status %s):\n%s" % (status, self.reader.text))
        kill(self.proc)
        self.reader.finish()

    def stop(self):
        status = stop(self.proc, STOP_DEADLINE)
        self.reader.finish()
        check(status == 0, "exit status %s:\n%s" % (status, self.reader.text))
        check(any(m.startswith(STOPPED) for m in self.messages()), "no stop banner:\n" + self.reader.text)


def uploaded(server):
    """Every value of every answered upload, in the order they came."""
    values = []
    for request in server.uploads():
        values.extend(request.json["data"])
    return values


def run(args):
    rng = random.Random(args.seed)
    log_path = os.path.join(args.work_dir, "app.log")
    store = os.path.join(args.work_dir, "buffer.db")
    exe = args.program.endswith(".exe")
    log_key = "log[%s]" % (windows_path(log_path) if exe else log_path)
    start_text = "start\n"
    write_file(log_path, start_text)
    server = ActiveServer(list_answer([item("agent.ping", 1),
                                       item(log_key, 1, lastlogsize=len(start_text))]))
    port = server.port
    conf = write_file(os.path.join(args.work_dir, "agent.conf"),
                      "Hostname=%s\nStartAgents=0\nLogType=console\nServerActive=127.0.0.1:%d\nBufferSend=1\n"
                      "BufferSize=%d\nRefreshActiveChecks=60\nTimeout=2\nBufferFile=%s\n"
                      % (HOST, port, BUFFER_SIZE, windows_path(store) if exe else store))
    writer = Writer(log_path)
    hows = ("kill", "kill", "stop")
    agent = Agent(args, "agent.conf", terminable=hows[0] == "kill")
    servers = [server]
    kills = 0
    try:
        # The list arrives and is kept; then the server goes away.
        check(server.wait_for(lambda s: len(s.uploads()) >= 1, START_DEADLINE), "no upload before the outage")
        server.stop()
        writer.start()

        phase = args.outage / 4.0
        for i, how in enumerate(hows):
            time.sleep(rng.uniform(0.5, 1.0) * phase)
            if how == "kill":
                agent.kill()
                kills += 1
            else:
                agent.stop()
            agent = Agent(args, "agent.conf", terminable=hows[i + 1:i + 2] == ("kill",))
            agent.wait_for(lambda ms: any(m.startswith("active checks of [127.0.0.1:%d] run from the list" % port)
                                          for m in ms), START_DEADLINE, "the stored list at start")
        time.sleep(phase)

        total = writer.stop()
        server = ActiveServer(list_answer([item("agent.ping", 1),
                                           item(log_key, 1, lastlogsize=len(start_text))]), port=port)
        servers.append(server)

        def all_lines(s):
            return ("line %d" % total) in [v.get("value") for v in uploaded(s)]

        check(server.wait_for(all_lines, CATCH_UP_DEADLINE), "not every line arrived within %d seconds"
              % CATCH_UP_DEADLINE)
        agent.stop()
        agent = None
    finally:
        if agent is not None:
            agent.kill()
        if writer.thread.is_alive():
            writer.stop()
        for s in servers:
            s.stop()

    values = [v for s in servers for v in uploaded(s)]
    lines = [v["value"] for v in values if v["key"] == log_key and "value" in v]
    numbers = [int(t.split()[1]) for t in lines]
    first_seen = []
    seen = set()
    for n in numbers:
        if n not in seen:
            seen.add(n)
            first_seen.append(n)
    duplicates = len(numbers) - len(first_seen)
    missing = sorted(set(range(1, total + 1)) - seen)
    check(not missing, "lines lost: %s" % missing[:20])
    check(first_seen == sorted(first_seen), "lines out of order")
    check(duplicates <= kills * BUFFER_SIZE, "%d lines came twice, more than a batch for each of %d kills"
          % (duplicates, kills))

    clocks = [(v["clock"], v["ns"]) for v in values if v["key"] == "agent.ping"]
    check(clocks == sorted(clocks), "the ordinary item's values are out of order")
    check(len(clocks) >= args.outage / 2, "only %d ordinary values over an outage of %d seconds"
          % (len(clocks), args.outage))

    print("torture: %d lines, %d ordinary values, %d kills, %d lines twice" % (total, len(clocks), kills,
                                                                               duplicates))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--terminator", default=None,
                        help="Windows helper that starts the agent and ends it with TerminateProcess")
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--case", default="torture", choices=["torture"])
    parser.add_argument("--outage", type=float, default=12)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    if args.terminator:
        args.terminator = os.path.abspath(args.terminator)
    args.emulator = emulator_for(args.program, args.emulator)
    fresh_dir(args.work_dir)
    try:
        run(args)
    except Failure as e:
        print("FAILED: torture\n%s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
