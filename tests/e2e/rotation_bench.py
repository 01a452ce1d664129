#!/usr/bin/env python3
"""Rotation bench of log file monitoring: no line lost, none sent twice.

    rotation_bench.py --program <agent> [--emulator <cmd|arg|...>] --work-dir <dir>
                      [--schemes rename,copytruncate,newfile,burst] [--duration <s>] [--seed <n>]

Without --seed the seed is ORV_ROTATION_SEED from the environment, or one
fixed for the schemes asked for; it is printed first.

A writer appends numbered lines of varying length to a log file (LF and CR LF
line ends, some lines written in two pieces, a CR LF split between two
writes) and rotates the log at random moments, each time in one of the
schemes asked for:

  rename        the numbered generations move up (app.log.1 -> app.log.2 ...),
                the log becomes app.log.1 and a new app.log is started;
  copytruncate  the generations move up, the log is copied to app.log.1 and
                truncated in place;
  newfile       the writer goes on in a new file with a greater name
                (app.log-0001, app.log-0002, ...) and leaves the old one
                (made a clock tick after the last line of the old file:
                within one tick files go by name, which suits rotated
                suffixes, not growing names);
  burst         a rename and a new file within a few milliseconds, so that
                several files have the same modification time.

The agent (under the emulator for the Windows build) follows the files with
one logrt[] item handed out by a fake active server written here on Python's
own socket, struct and json modules. The server records every uploaded value
and keeps the position (lastlogsize, mtime) of the last value it received;
now and then it cuts its answer to an upload short without recording it, so
the agent keeps the values, its buffer fills and refuses lines. Midway the agent is stopped, the writer goes on (and rotates)
while it is down, and the agent is started again: the server hands back the
last position it saw. At the end every line must have arrived exactly once,
in order, with its exact text.

The position the server keeps is a byte offset and a modification time in
whole seconds; it cannot tell apart two files last modified within the same
second. Before the stop the bench therefore lets the agent report a position
in a file modified after the last rotation's second (rotations pause for
that moment; lines keep coming).
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import threading
import time
import zlib

from expect import Failure, poll_until
from framing import frame, header, recv_frame
from ports import accept, listener
from programs import STOP_DEADLINE, emulator_for, fresh_dir, read_text, stop, windows_path, write_file

HOST = "rotation-bench"
# Deadlines of the single steps; a hang shows as a failure.
START_DEADLINE = 90
CATCH_UP_DEADLINE = 120
SOCKET_DEADLINE = 60
# An answer that ends before its announced length.
CUT_SHORT = object()


# ------------------------------------------------------------------ fake active server

class FakeServer:
    """Hands out one logrt[] item with the last position it received and
    records the uploads."""

    def __init__(self, key, rng, drop_rate):
        self.key = key
        self.rng = rng
        self.drop_rate = drop_rate
        self.lock = threading.Lock()
        self.values = []        # texts of the item's values, in order of arrival
        self.errors = []        # texts of not-supported states
        self.lastlogsize = 0
        self.mtime = 0
        self.list_requests = 0
        self.uploads = 0
        self.dropped = 0
        self.problems = []
        self.sock = listener()
        self.port = self.sock.getsockname()[1]
        self.running = True
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def close(self):
        self.running = False
        self.sock.close()

    def position(self):
        with self.lock:
            return self.lastlogsize, self.mtime

    def value_count(self):
        with self.lock:
            return len(self.values)

    def _accept(self):
        while True:
            conn = accept(self.sock, lambda: not self.running)
            if conn is None:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        try:
            conn.settimeout(SOCKET_DEADLINE)
            head, body = recv_frame(conn)
            if not head:
                raise OSError("connection closed before a request")
            request = json.loads(body.decode("utf-8"))
            answer = self._answer(request)
            if answer is CUT_SHORT:
                conn.sendall(header(100) + b'{"response"')  # says 100 bytes, sends 11
            else:
                data = json.dumps(answer, separators=(",", ":")).encode()
                conn.sendall(frame(data))
        except (OSError, ValueError, AssertionError) as e:
            with self.lock:
                self.problems.append("connection: %s" % e)
        finally:
            conn.close()

    def _answer(self, request):
        kind = request.get("request")
        with self.lock:
            if kind == "active checks":
                self.list_requests += 1
                if request.get("host") != HOST:
                    self.problems.append("list request for host %r" % request.get("host"))
                return {"response": "success", "data": [{"key": self.key, "delay": 1,
                                                         "lastlogsize": self.lastlogsize, "mtime": self.mtime}]}
            if kind != "agent data":
                self.problems.append("unknown request %r" % kind)
                return {"response": "failed"}
            if self.rng.random() < self.drop_rate:
                # Not recorded, and answered with a message cut short, which
                # the agent takes as a failed upload: it keeps the values.
                self.dropped += 1
                return CUT_SHORT
            self.uploads += 1
            for element in request.get("data", []):
                if element.get("key") != self.key:
                    self.problems.append("value of another key: %r" % element)
                    continue
                if element.get("state", 0) == 1:
                    self.errors.append(element.get("value"))
                elif "value" in element:
                    self.values.append(element["value"])
                if "lastlogsize" in element:
                    self.lastlogsize = element["lastlogsize"]
                    self.mtime = element.get("mtime", 0)
            return {"response": "success", "info": "processed: %d" % len(request.get("data", []))}


# ------------------------------------------------------------------ writer

def line_text(number):
    """The text of line number: its length varies with the number."""
    return "line %08d %s" % (number, "abcdefghij"[number % 10] * (number * 7 % 61))


class Writer:
    """Writes numbered lines and rotates the log at random moments."""

    def __init__(self, directory, schemes, rng):
        self.dir = directory
        self.schemes = schemes
        self.rng = rng
        self.current = "app.log"
        self.fd = self._open(self.current)
        self.next_number = 1
        self.new_files = 0
        self.stale = 0
        self.rotations = {scheme: 0 for scheme in schemes}
        self.last_rotation = 0.0   # wall-clock time of the last rotation
        self.rotate_allowed = threading.Event()
        self.rotate_allowed.set()
        self.lock = threading.Lock()   # held for each line and each rotation
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.error = None
        self.events = []   # the rotations, for the record

    def path(self, name):
        return os.path.join(self.dir, name)

    def _open(self, name):
        return os.open(self.path(name), os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)

    def start(self):
        self.thread.start()

    def stop(self):
        self.stopping.set()
        self.thread.join()
        os.close(self.fd)
        if self.error:
            raise Failure("the writer failed: %s" % self.error)

    def written(self):
        with self.lock:
            return self.next_number - 1

    # One line, sometimes in two writes, sometimes with a CR LF end whose LF
    # comes in a write of its own.
    def write_line(self):
        text = line_text(self.next_number).encode()
        end = b"\r\n" if self.rng.random() < 0.2 else b"\n"
        piece = self.rng.random()
        if piece < 0.05:
            cut = self.rng.randrange(1, len(text))
            os.write(self.fd, text[:cut])
            time.sleep(self.rng.uniform(0, 0.02))
            os.write(self.fd, text[cut:] + end)
        elif piece < 0.1 and end == b"\r\n":
            os.write(self.fd, text + b"\r")
            time.sleep(self.rng.uniform(0, 0.02))
            os.write(self.fd, b"\n")
        else:
            os.write(self.fd, text + end)
        self.next_number += 1

    def _shift_generations(self):
        numbered = []
        for name in os.listdir(self.dir):
            suffix = name[len("app.log."):]
            if name.startswith("app.log.") and suffix.isdigit():
                numbered.append(int(suffix))
        for n in sorted(numbered, reverse=True):
            os.rename(self.path("app.log.%d" % n), self.path("app.log.%d" % (n + 1)))

    def _rename(self):
        self._shift_generations()
        os.close(self.fd)
        os.rename(self.path(self.current), self.path("app.log.1"))
        if os.path.exists(self.path("app.log")):
            # Left behind by a new file: a generation between app.log.2 and
            # the new app.log.1, named to sort between them.
            self.stale += 1
            os.rename(self.path("app.log"), self.path("app.log.1-old-%d" % self.stale))
        self.current = "app.log"
        self.fd = self._open(self.current)

    def _copytruncate(self):
        self._shift_generations()
        shutil.copyfile(self.path(self.current), self.path("app.log.1"))
        os.ftruncate(self.fd, 0)

    def _newfile(self):
        os.close(self.fd)
        # Files last written within one tick of the file system's clock go
        # by name, rotated suffix first; growing names of new files would
        # come out the wrong way round, so the new file is made a tick later.
        time.sleep(0.02)
        self.new_files += 1
        self.current = "app.log-%04d" % self.new_files
        self.fd = self._open(self.current)

    def rotate(self, scheme):
        with self.lock:
            if scheme == "rename":
                self._rename()
            elif scheme == "copytruncate":
                self._copytruncate()
            elif scheme == "newfile":
                self._newfile()
            elif scheme == "burst":
                self._rename()
                for _ in range(self.rng.randrange(1, 4)):
                    self.write_line()
                self._newfile()
            self.rotations[scheme] += 1
            self.last_rotation = time.time()
            self.events.append("%.6f %s after line %d, now writing %s"
                               % (self.last_rotation, scheme, self.next_number - 1, self.current))

    def _run(self):
        try:
            next_rotation = time.monotonic() + self.rng.uniform(0.3, 2.5)
            while not self.stopping.is_set():
                with self.lock:
                    self.write_line()
                time.sleep(self.rng.uniform(0, 0.006))
                if time.monotonic() >= next_rotation and self.rotate_allowed.is_set():
                    self.rotate(self.rng.choice(self.schemes))
                    next_rotation = time.monotonic() + self.rng.uniform(0.3, 2.5)
        except OSError as e:
            self.error = str(e)


# ------------------------------------------------------------------ agent

class Agent:
    def __init__(self, args, port, log_name):
        conf = ("Hostname=%s\nStartAgents=0\nServerActive=127.0.0.1:%d\nRefreshActiveChecks=60\nBufferSend=1\n"
                "BufferSize=200\nTimeout=3\nLogType=file\nLogFile=%s\nLogFileSize=0\nDebugLevel=%d\n"
                % (HOST, port, log_name, args.debug_level))
        write_file(os.path.join(args.work_dir, "agent.conf"), conf)
        self.log = os.path.join(args.work_dir, log_name)
        self.proc = subprocess.Popen(args.emulator + [args.program, "-c", "agent.conf", "-f"], cwd=args.work_dir,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def log_text(self, lines=40):
        """The end of the agent's log."""
        return "\n".join(read_text(self.log).split("\n")[-lines:])

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        status = stop(self.proc, STOP_DEADLINE)
        if status is None:
            raise Failure("the agent did not stop within %d seconds:\n%s" % (STOP_DEADLINE, self.log_text()))
        if status != 0:
            raise Failure("the agent ended with status %d:\n%s" % (status, self.log_text()))


def wait_until(predicate, seconds, what, agent=None):
    """Polls predicate until it holds: nothing signals these events."""
    def ended():
        return agent is not None and not agent.running()

    if poll_until(lambda: predicate() or ended(), seconds) and predicate():
        return
    if ended():
        raise Failure("the agent ended while waiting for %s:\n%s" % (what, agent.log_text()))
    raise Failure("no %s within %d seconds%s" % (what, seconds,
                                                ":\n" + agent.log_text() if agent is not None else ""))


# ------------------------------------------------------------------ the run

def check_values(server, total):
    problems = []
    expected = [line_text(n) for n in range(1, total + 1)]
    if server.values != expected:
        seen = {}
        for index, value in enumerate(server.values):
            seen.setdefault(value, []).append(index)
        missing = [n for n in range(1, total + 1) if line_text(n) not in seen]
        twice = sorted(v for v, where in seen.items() if len(where) > 1)
        foreign = [v for v in seen if v not in set(expected)]
        disorder = next((i for i, (a, b) in enumerate(zip(server.values, expected)) if a != b), None)
        problems.append("%d values for %d lines: %d missing %s, %d sent twice %s, %d unknown %s, first difference"
                        " at value %s" % (len(server.values), total, len(missing), missing[:10], len(twice),
                                          twice[:5], len(foreign), foreign[:5], disorder))
    if server.errors:
        problems.append("the item became not supported: %r" % server.errors[:5])
    if server.problems:
        problems.append("server: %r" % server.problems[:5])
    return problems


def run(args):
    rng = random.Random(args.seed)
    log_dir = os.path.join(args.work_dir, "logs")
    os.makedirs(log_dir)
    directory = windows_path(log_dir) + "\\" if args.emulator else os.path.abspath(log_dir) + "/"
    key = 'logrt["%s^app\\.log",,,1000]' % directory
    server = FakeServer(key, random.Random(args.seed + 1), args.drop_rate)
    writer = Writer(log_dir, args.schemes, rng)
    agent = None
    half = args.duration / 2.0

    print("seed %d, schemes %s, key %s" % (args.seed, ",".join(args.schemes), key))
    try:
        writer.start()
        agent = Agent(args, server.port, "agent1.log")
        wait_until(lambda: server.value_count() > 0, START_DEADLINE, "first value", agent)
        time.sleep(half)

        # Stop: once the agent has reported a position in a file modified
        # after the last rotation's second.
        writer.rotate_allowed.clear()
        rotation_second = int(writer.last_rotation)
        wait_until(lambda: server.position()[1] > rotation_second, CATCH_UP_DEADLINE,
                   "position after the last rotation", agent)
        agent.stop()
        stopped_at = server.value_count()
        writer.rotate_allowed.set()

        # Down: the log goes on and is rotated at least once.
        time.sleep(rng.uniform(0.5, 1.5))
        writer.rotate(rng.choice(args.schemes))
        time.sleep(rng.uniform(0.5, 1.5))

        agent = Agent(args, server.port, "agent2.log")
        wait_until(lambda: server.value_count() > stopped_at, START_DEADLINE, "value after the restart", agent)
        time.sleep(half)

        writer.stop()
        total = writer.written()
        wait_until(lambda: server.value_count() >= total, CATCH_UP_DEADLINE,
                   "all %d lines (%d arrived)" % (total, server.value_count()), agent)
        # Anything sent twice would come now.
        time.sleep(2)
        agent.stop()
        agent = None
    finally:
        if agent is not None and agent.running():
            agent.proc.kill()
            agent.proc.wait()
        if writer.thread.is_alive():
            writer.stopping.set()
            writer.thread.join()
        server.close()
        # The record of the run, for a failure to be traced.
        with open(os.path.join(args.work_dir, "rotations.txt"), "w") as f:
            f.write("\n".join(writer.events) + "\n")
        with open(os.path.join(args.work_dir, "values.txt"), "w") as f:
            f.write("\n".join(server.values) + "\n")

    print("lines %d, rotations %s, list requests %d, uploads %d, uploads dropped %d, position at the stop: value %d"
          % (total, writer.rotations, server.list_requests, server.uploads, server.dropped, stopped_at))
    problems = check_values(server, total)
    if server.list_requests < 2:
        problems.append("the restarted agent did not ask for its list")
    if problems:
        raise Failure("\n".join(problems))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--schemes", default="rename,copytruncate,newfile,burst")
    parser.add_argument("--duration", type=float, default=30.0)
    parser.add_argument("--drop-rate", type=float, default=0.03)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--debug-level", type=int, default=3)
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.emulator = emulator_for(args.program, args.emulator)
    args.work_dir = os.path.abspath(args.work_dir)
    args.schemes = [s for s in args.schemes.split(",") if s]
    if any(s not in ("rename", "copytruncate", "newfile", "burst") for s in args.schemes) or not args.schemes:
        parser.error("unknown scheme in %r" % args.schemes)
    if args.seed is None:
        # A fixed seed for each set of schemes, so that a failure is seen
        # again on the next run; ORV_ROTATION_SEED explores another one.
        if os.environ.get("ORV_ROTATION_SEED"):
            args.seed = int(os.environ["ORV_ROTATION_SEED"])
        else:
            args.seed = zlib.crc32(",".join(args.schemes).encode()) & ((1 << 30) - 1)

    fresh_dir(args.work_dir)

    try:
        run(args)
    except Failure as e:
        print("FAILED (seed %d): %s" % (args.seed, e))
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
