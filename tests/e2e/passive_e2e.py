#!/usr/bin/env python3
"""Passive checks end to end: the real agent on a loopback port, asked by the
real get program and by a raw peer written on Python's own sockets (its
framing is built byte by byte in framing.py, independently of the product's
code).

    passive_e2e.py --agent <path> [--agent-emulator <cmd|arg|...>]
                   [--get <path>] [--get-emulator <cmd|arg|...>]
                   --work-dir <dir> --case <name>

The agent listens on 127.0.0.1 and allows the peer address 127.0.0.2 (every
allowed request of these tests comes from there); requests from 127.0.0.1
are refused. A program path that does not exist makes the case exit with 77
("skipped"): the cross cases need the other build's programs.
"""

import argparse
import os
import re
import socket
import struct
import subprocess
import sys
import threading
import time

import framing
from expect import Failure, check, poll_until
from framing import HEADER, body_length, connect, frame, header, read_until_close
from ports import port_taken, start_on_free_port
from programs import STOP_DEADLINE, STOPPED, Program, command, emulator_for, fresh_dir, kill, start, stop, write_file

ALLOWED = "127.0.0.2"
REFUSED = "127.0.0.1"
NOT_SUPPORTED = b"ORV_NOTSUPPORTED"
UNSUPPORTED_KEY = NOT_SUPPORTED + b"\0Unsupported item key."
MAX_FRAMED = 134217728
# The largest passive request the agent reads.
MAX_REQUEST = 65536
MIB = 1024 * 1024
SKIPPED = 77

# Generous deadlines: a cold start of the emulator takes seconds, and a hang
# shows as a failure instead of a stuck test.
START_DEADLINE = 90
IO_DEADLINE = framing.IO_DEADLINE


# ---------------------------------------------------------------- raw peer

def nothing_arrives(s, seconds):
    """True when the agent neither answers nor closes within seconds."""
    s.settimeout(seconds)
    try:
        s.recv(1, socket.MSG_PEEK)
    except socket.timeout:
        return True
    finally:
        s.settimeout(IO_DEADLINE)
    return False


def ask(port, data, source=ALLOWED):
    """The agent's answer to data from source (the allowed peer by default)."""
    return framing.ask(port, data, source)


# ---------------------------------------------------------------- the programs

class Agent:
    """The agent in the foreground with a console log; stopped with SIGINT."""

    def __init__(self, args, start_agents=3, timeout=3, server=ALLOWED, debug_level=3):
        self.args = args
        self.start_agents = start_agents
        self.timeout = timeout
        self.server = server
        self.debug_level = debug_level
        self.proc = None
        self.reader = None
        self.port = None

    def config(self):
        return ("Hostname=test\nServer=%s\nLogType=console\nListenIP=127.0.0.1\nListenPort=%d\nStartAgents=%d\n"
                "Timeout=%d\nDebugLevel=%d\n" % (self.server, self.port, self.start_agents, self.timeout,
                                                 self.debug_level))

    def __enter__(self):
        # ListenPort must be within 1024-32767, below the system's ephemeral
        # ports: take a free one there and another should it be taken
        # between the check and the agent's bind.
        self.port, _ = start_on_free_port(self._start)
        return self

    def _start(self, port):
        self.port = port
        write_file(os.path.join(self.args.work_dir, "agent.conf"), self.config())
        self.proc, self.reader = start(command(self.args.agent, self.args.agent_emulator,
                                               ["-c", "agent.conf", "-f"]), self.args.work_dir)
        last = "agent #%d started [listener #%d]\n" % (1 + self.start_agents, self.start_agents)
        self.reader.wait_for(lambda text: last in text or "listener failed" in text or self.proc.poll() is not None,
                             START_DEADLINE)
        if last in self.reader.text:
            return self
        self._kill()
        if port_taken(self.reader.text):
            return None
        raise Failure("the agent did not start:\n" + self.reader.finish())

    def _kill(self):
        kill(self.proc)
        self.reader.finish()

    def stop(self):
        """Stops the agent with SIGINT; it must end by itself, cleanly."""
        status = stop(self.proc, STOP_DEADLINE)
        if status is None:
            self.reader.finish()
            raise Failure("the agent did not stop within %d seconds:\n%s" % (STOP_DEADLINE, self.reader.text))
        out = self.reader.finish()
        check(status == 0, "the agent ended with status %s:\n%s" % (status, out))
        check("did not stop in time" not in out, "a thread did not stop:\n" + out)
        check(self.reader.messages()[-1:] == [STOPPED],
              "no stop banner at the end:\n" + out)

    def __exit__(self, kind, value, tb):
        if self.proc.poll() is not None:
            return False
        if kind is None:
            self.stop()
        else:
            self._kill()
        return False

    def wait_for_message(self, message, count=1, whole=True):
        """Waits until the log holds message (or, unless whole, a message that
        begins with it) count times."""
        pattern = r"\d{3} " + re.escape(message) + ("\n" if whole else "")
        if not self.reader.wait_for(lambda text: len(re.findall(pattern, text)) >= count, IO_DEADLINE):
            raise Failure("not logged %d times: %r\n%s" % (count, message, self.reader.text))

    def count(self, message):
        return self.reader.messages().count(message)

    def open_handles(self):
        """Open descriptors of a native agent (None under an emulator)."""
        if self.args.agent_emulator:
            return None
        return len(os.listdir("/proc/%d/fd" % self.proc.pid))

    def memory(self):
        """(resident, peak resident) bytes of a native agent (None under an
        emulator)."""
        if self.args.agent_emulator:
            return None
        fields = {}
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                name, _, value = line.partition(":")
                fields[name] = value.split()
        return int(fields["VmRSS"][0]) * 1024, int(fields["VmHWM"][0]) * 1024

    def ping(self):
        check(ask(self.port, frame(b"agent.ping")) == frame(b"1"), "agent.ping is not answered")


class Get(Program):
    def __init__(self, args):
        super().__init__(args.get, args.get_emulator, args.work_dir, START_DEADLINE)

    def ask(self, port, key, source=ALLOWED):
        """(exit code, standard output, standard error lines) of asking key
        from source."""
        r = self.run(["-s", "127.0.0.1", "-p", port, "-I", source, "-k", key])
        return r.code, r.stdout, r.stderr


def refusal(peer, allowed):
    return 'failed to accept an incoming connection: connection from "%s" rejected, allowed hosts: "%s"' % (
        peer, allowed)


# ---------------------------------------------------------------- the cases

def case_get(args):
    """The get program against the agent: a value, an unsupported key and a
    refused peer, each with its exact output and exit code."""
    get = Get(args)
    with Agent(args) as agent:
        expected = {
            "agent.ping": (0, "1\n", []),
            "agent.version": (0, "3.0.31-4\n", []),
            "foo": (0, "ORV_NOTSUPPORTED: Unsupported item key.\n", []),
            "agent.ping[x]": (0, "ORV_NOTSUPPORTED: Item does not allow parameters.\n", []),
        }
        for key, result in expected.items():
            actual = get.ask(agent.port, key)
            check(actual == result, "%s: expected %r, got %r" % (key, result, actual))

        actual = get.ask(agent.port, "agent.ping", source=REFUSED)
        check(actual == (1, "", ["Check access restrictions in Orvane agent configuration"]),
              "refused peer: got %r" % (actual,))
        agent.wait_for_message(refusal(REFUSED, ALLOWED))
        agent.ping()


def case_answers(args):
    """The exact bytes of the answers to framed and plain requests."""
    with Agent(args) as agent:
        cases = [
            (frame(b"agent.ping"), frame(b"1")),
            (b"agent.ping\n", frame(b"1")),
            (b"agent.ping\r\n\r\n", frame(b"1")),
            (frame(b"agent.ping\n"), frame(b"1")),
            (b"foo\n", frame(UNSUPPORTED_KEY)),
            (frame(b""), frame(NOT_SUPPORTED + b"\0Invalid item key format.")),
            (frame(b"x" * 3000), frame(UNSUPPORTED_KEY)),
        ]
        for request, answer in cases:
            got = ask(agent.port, request)
            check(got == answer, "request %r: expected %r, got %r" % (request[:40], answer, got))


def case_bad_input(args):
    """Malformed messages are refused with their warning and no answer; the
    agent answers the next peer every time and holds no more handles than
    before."""
    with Agent(args) as agent:
        # Before any connection: the listening socket and the process's own.
        handles = agent.open_handles()
        agent.ping()

        cases = [
            (header(MAX_FRAMED + 1) + b"x",
             "Message size %d from %s exceeds the maximum size %d bytes. Message ignored." % (
                 MAX_FRAMED + 1, ALLOWED, MAX_REQUEST)),
            (header(20) + b"agent",
             "Message from %s is shorter than expected 20 bytes. Message ignored." % ALLOWED),
            (header(5) + b"agent.ping.ping",
             "Message from %s is longer than expected 5 bytes. Message ignored." % ALLOWED),
        ]
        for request, warning in cases:
            s = connect(agent.port, ALLOWED)
            s.sendall(request)
            s.shutdown(socket.SHUT_WR)
            got = read_until_close(s)
            s.close()
            check(got == b"", "%r was answered with %r" % (request[:20], got))
            agent.wait_for_message(warning)
            agent.ping()

        if handles is not None:
            poll_until(lambda: agent.open_handles() == handles, IO_DEADLINE)
            check(agent.open_handles() == handles, "open handles: %d before, %d after" % (
                handles, agent.open_handles()))


def case_slow_peers(args):
    """With one listener, a peer that sends nothing, and one that stops in
    the middle of a header, each hold it for Timeout seconds at most: the
    next peer is answered after that."""
    with Agent(args, start_agents=1, timeout=2, debug_level=4) as agent:
        for opening in (b"", b"ORVD\x01\x05"):
            holder = connect(agent.port, ALLOWED)
            holder.sendall(opening)
            waiting = connect(agent.port, ALLOWED)
            waiting.sendall(frame(b"agent.ping"))
            # The listener lets the holder go without an answer, then serves
            # the peer behind it.
            check(read_until_close(holder) == b"", "the silent peer got an answer")
            check(read_until_close(waiting) == frame(b"1"), "the waiting peer was not answered")
            holder.close()
            waiting.close()

        if args.agent_emulator:
            first_byte = "failed to accept an incoming connection: from %s: reading first byte from connection" \
                         " failed: " % ALLOWED
        else:
            first_byte = "failed to accept an incoming connection: from %s: reading first byte from connection" \
                         " failed: [11] Resource temporarily unavailable" % ALLOWED
        check(any(m.startswith(first_byte) for m in agent.reader.messages()),
              "no first-byte time-out warning:\n" + agent.reader.text)
        agent.wait_for_message("Process listener error: ORV_TCP_READ() timed out")


def send_what_is_taken(port, opening, filler, total):
    """Sends opening and then filler over and over, total bytes in all, for as
    long as the agent takes them; what comes back before it closes."""
    s = connect(port, ALLOWED)
    try:
        s.sendall(opening)
        sent = len(opening)
        while sent < total:
            piece = filler[:total - sent]
            s.sendall(piece)
            sent += len(piece)
        s.shutdown(socket.SHUT_WR)
    except (BrokenPipeError, ConnectionResetError):
        pass
    try:
        return read_until_close(s)
    finally:
        s.close()


def case_request_size(args):
    """A passive request larger than any key is refused from its frame
    header (or, unframed, once it passes the bound) without being read, and
    the largest allowed request of commas is answered: neither makes the
    agent's memory grow by more than a few megabytes, where reading a
    framed 128 MiB request would take its size and parsing a key a record
    per comma."""
    growth_bound = 16 * MIB
    commas = b"," * MIB
    with Agent(args, start_agents=1) as agent:
        agent.ping()
        before = agent.memory()

        got = send_what_is_taken(agent.port, header(MAX_FRAMED) + b"agent.ping[", commas, 13 + MAX_FRAMED)
        check(got == b"", "a 128 MiB request was answered with %r" % got[:40])
        agent.wait_for_message("Message size %d from %s exceeds the maximum size %d bytes. Message ignored." % (
            MAX_FRAMED, ALLOWED, MAX_REQUEST))

        # An XML request is read until its end tag, however its pieces
        # arrive: one without it is the unframed request that does not end.
        got = send_what_is_taken(agent.port, b"<req>agent.ping[", commas, 20 * MIB)
        check(got == b"", "an endless plain request was answered with %r" % got[:40])
        agent.wait_for_message("Message from %s is longer than %d bytes allowed for plain text. Message ignored."
                               % (ALLOWED, MAX_REQUEST))

        # The largest request allowed: a key of commas from end to end.
        widest = b"agent.ping[" + b"," * (MAX_REQUEST - len("agent.ping[]")) + b"]"
        check(len(widest) == MAX_REQUEST, "the widest key is %d bytes" % len(widest))
        got = ask(agent.port, frame(widest))
        check(got == frame(NOT_SUPPORTED + b"\0Invalid item key format."), "the widest key: got %r" % got[:60])
        agent.ping()

        if before is not None:
            resident, peak = agent.memory()
            check(peak - before[0] < growth_bound,
                  "resident memory went from %d to a peak of %d bytes" % (before[0], peak))


def case_trickle(args):
    """A peer that sends its request a byte at a time, each byte well within
    Timeout of the last, loses its connection once Timeout has passed since
    its accept, unanswered; the one listener then answers the next peer at
    once. Framed and plain, as each would be read."""
    timeout = 2
    gap = 0.4
    with Agent(args, start_agents=1, timeout=timeout, debug_level=4) as agent:
        agent.ping()
        for request in (frame(b"agent.ping"), b"<req>agent.ping</req>"):
            # Sent whole, the request would take this long.
            check(len(request) * gap > 3 * timeout, "the request is too short to outlast the deadline")
            closed = threading.Event()
            s = connect(agent.port, ALLOWED)
            started = time.monotonic()

            def trickle():
                for byte in request:
                    if closed.wait(gap):
                        return
                    try:
                        s.send(bytes([byte]))
                    except OSError:
                        return

            sender = threading.Thread(target=trickle)
            sender.start()
            try:
                got = read_until_close(s)
                held = time.monotonic() - started
            finally:
                closed.set()
                sender.join()
                s.close()
            check(got == b"", "the trickling peer was answered with %r" % got)
            check(held < timeout + 1, "the trickling peer held the listener for %.1f s" % held)

            asked = time.monotonic()
            agent.ping()
            waited = time.monotonic() - asked
            check(waited < timeout + 1, "the next peer waited %.1f s" % waited)
        agent.wait_for_message("Process listener error: ORV_TCP_READ() timed out", count=2)


def case_pieces(args):
    """Requests that arrive in pieces: a framed one and an XML one are read
    until complete; a plain one is what the first read brought (a plain peer
    sends its key in one piece), answered at once."""
    with Agent(args) as agent:
        for pieces in ([b"OR", b"VD\x01", struct.pack("<Q", 10)[:3], struct.pack("<Q", 10)[3:] + b"agent",
                        b".ping"],
                       [header(10) + b"age", b"nt.ping"]):
            s = connect(agent.port, ALLOWED)
            for piece in pieces[:-1]:
                s.sendall(piece)
                check(nothing_arrives(s, 0.3), "answered before the message was complete: %r" % pieces)
            s.sendall(pieces[-1])
            check(read_until_close(s) == frame(b"1"), "framed request in pieces %r not answered" % pieces)
            s.close()

        s = connect(agent.port, ALLOWED)
        s.sendall(b"<re")
        check(nothing_arrives(s, 0.3), "answered before <req> was complete")
        s.sendall(b"q>agent.ping")
        check(nothing_arrives(s, 0.3), "answered before </req>")
        s.sendall(b"</req>")
        got = read_until_close(s)
        check(got.startswith(header(len(got) - 13)) and got[13:].startswith(NOT_SUPPORTED + b"\0"),
              "XML request not answered: %r" % got)
        s.close()

        s = connect(agent.port, ALLOWED)
        s.sendall(b"agent")
        check(read_until_close(s) == frame(UNSUPPORTED_KEY), "a plain first piece is not answered as it is")
        s.close()
        agent.ping()


def case_refused(args):
    """A peer outside Server has its connection closed without a byte read
    or written: not even a TLS handshake starts. One warning each; the
    allowed peer is answered throughout."""
    with Agent(args) as agent:
        for n, request in enumerate([b"agent.ping\n", frame(b"agent.ping"), b"\x16\x03\x01\x00\x05hello", b""]):
            s = connect(agent.port, REFUSED)
            if request:
                s.sendall(request)
            check(read_until_close(s) == b"", "a refused peer got bytes")
            s.close()
            agent.wait_for_message(refusal(REFUSED, ALLOWED), n + 1)
            agent.ping()
        check(not any("TLS connections" in m for m in agent.reader.messages()), "a refused peer reached the TLS test")
        check(agent.count(refusal(REFUSED, ALLOWED)) == 4, "one warning per refused connection")


# The log's time stamp and text of every refusal warning and count of those
# left out.
LOG_LINE = re.compile(r"^\s*\d+:\d{8}:(\d{6}\.\d{3}) (.*)$", re.M)
LEFT_OUT = re.compile(r"(\d+) more incoming connections failed or were rejected and were not logged")
FLOOD_CONNECTIONS = 300
# At most this many refusal warnings in each window of one second.
REFUSALS_PER_SECOND = 10
# How much later than its admission a warning may carry its time stamp.
STAMP_SLACK = 0.5


def refusal_log(text):
    """(time stamps in seconds of the day of the refusal warnings, sum of the
    counts of refusals left out) of the agent's log."""
    stamps, left_out = [], 0
    for stamp, message in LOG_LINE.findall(text):
        if message == refusal(REFUSED, ALLOWED):
            stamps.append(int(stamp[:2]) * 3600 + int(stamp[2:4]) * 60 + float(stamp[4:]))
        m = LEFT_OUT.fullmatch(message)
        if m:
            left_out += int(m.group(1))
    return stamps, left_out


def case_refused_flood(args):
    """Refused peers cost a listener no waiting: with one listener, an
    allowed peer is answered while another address floods the port, every
    refused connection is closed without a byte, and the refusals are logged
    at a limited rate: each one either logged or counted in a later warning's
    count of those left out."""
    stop = threading.Event()
    refused = [0]
    not_closed = []

    def refuse_one(port):
        s = connect(port, REFUSED)
        try:
            data = read_until_close(s)
        finally:
            s.close()
        refused[0] += 1
        if data:
            not_closed.append(data)

    def flood(port):
        for _ in range(FLOOD_CONNECTIONS):
            if stop.is_set():
                return
            refuse_one(port)

    with Agent(args, start_agents=1) as agent:
        flooder = threading.Thread(target=flood, args=(agent.port,))
        flooder.start()
        pings = 0
        try:
            poll_until(lambda: refused[0] >= 20 or not flooder.is_alive(), IO_DEADLINE)
            # With a pause per refusal the queue ahead of each ping would take
            # one second per refused connection.
            while flooder.is_alive() or pings == 0:
                s = connect(agent.port, ALLOWED)
                s.settimeout(10)
                try:
                    s.sendall(frame(b"agent.ping"))
                    check(read_until_close(s) == frame(b"1"), "agent.ping was not answered during the flood")
                finally:
                    s.close()
                pings += 1
        finally:
            stop.set()
            flooder.join()
        check(refused[0] == FLOOD_CONNECTIONS, "the flood made %d connections" % refused[0])
        check(not not_closed, "%d refused peers got bytes: %r" % (len(not_closed), not_closed[:3]))
        agent.ping()

        # Refusals left out are counted in the next warning that is written:
        # one more refusal at a time until one is written (a new second has
        # begun), so that every refusal so far is accounted for.
        def accounted():
            before = len(refusal_log(agent.reader.text)[0])
            refuse_one(agent.port)
            return agent.reader.wait_for(lambda text: len(refusal_log(text)[0]) > before, 0.2)

        check(poll_until(accounted, IO_DEADLINE), "no refusal warning after the flood:\n" + agent.reader.text)
        check(not not_closed, "a refused peer got bytes after the flood")
        stamps, left_out = refusal_log(agent.reader.text)
        check(len(stamps) == agent.count(refusal(REFUSED, ALLOWED)), "refusal warnings without a time stamp")
        check(len(stamps) + left_out == refused[0],
              "%d refusals, %d warnings and %d counted as left out" % (refused[0], len(stamps), left_out))
        # The limit's windows begin at a refusal, so any 2 * limit + 1
        # warnings in a row span at least one second.
        run = 2 * REFUSALS_PER_SECOND
        for i in range(len(stamps) - run):
            span = (stamps[i + run] - stamps[i]) % 86400
            check(span >= 1 - STAMP_SLACK, "%d refusal warnings within %.3f s" % (run + 1, span))


def case_tls_not_allowed(args):
    """With TLSAccept unset (unencrypted only), an allowed peer that opens a
    TLS handshake is refused with its own warning and no answer."""
    with Agent(args) as agent:
        check(ask(agent.port, b"\x16\x03\x01\x00\x05hello") == b"", "a TLS handshake was answered")
        agent.wait_for_message("failed to accept an incoming connection: from %s: TLS connections are not allowed"
                               % ALLOWED)
        agent.ping()


def case_empty_server(args):
    """An empty Server list allows nobody."""
    with Agent(args, server="") as agent:
        for source in (ALLOWED, REFUSED):
            check(ask(agent.port, b"agent.ping\n", source) == b"", "a peer was answered")
            agent.wait_for_message(refusal(source, ""))


def case_long_server(args):
    """A Server list as long as a configuration line allows is used whole:
    its last element allows its peer."""
    hosts = ",".join("192.0.2.%d" % (i % 250) for i in range(170))
    with Agent(args, server=hosts + ",127.0.0.21," + ALLOWED) as agent:
        check(len(agent.server) > 1900, "the list is long")
        agent.ping()
        check(ask(agent.port, b"agent.ping\n", REFUSED) == b"", "an unlisted peer was answered")
        # A log line this long is cut by the log; its beginning is enough.
        agent.wait_for_message(refusal(REFUSED, agent.server)[:200], whole=False)


def answer_number(data, key):
    """The number a framed answer holds."""
    check(data[:5] == HEADER and body_length(data) == len(data) - 13,
          "%s: not one framed answer: %r" % (key, data))
    try:
        return float(data[13:].decode())
    except ValueError:
        raise Failure("%s: not a number: %r" % (key, data[13:]))


def case_perf_counters(args):
    """The collector thread under the Windows build: what the emulator's two
    counters can show. The agent answers system.cpu.num, a counter asked by
    path at once (a one-shot value) and then from its samples, a missing
    counter with its message, and removes every counter when it stops."""
    uptime = b'perf_counter["\\System\\System Up Time"]'
    with Agent(args, start_agents=1, debug_level=4) as agent:
        agent.wait_for_message("agent #1 started [collector]")
        agent.wait_for_message("In collect_perfstat()", count=2)

        cpus = answer_number(ask(agent.port, frame(b"system.cpu.num")), "system.cpu.num")
        check(cpus >= 1 and cpus == int(cpus), "system.cpu.num: %r" % cpus)

        # The emulator formats this counter as a double of nearly 0.
        first = answer_number(ask(agent.port, frame(uptime)), uptime)
        check(first >= 0, "uptime %r" % first)

        # Sampled twice since: the answers come from the counter's values.
        agent.wait_for_message("End of collect_perfstat()", count=2)
        later = answer_number(ask(agent.port, frame(uptime)), uptime)
        check(later >= first, "uptime went back from %r to %r" % (first, later))
        window = b'perf_counter["\\System\\System Up Time",5]'
        average = answer_number(ask(agent.port, frame(window)), window)
        check(first <= average <= later + 5, "average %r outside %r..%r" % (average, first, later))

        missing = ask(agent.port, frame(b'perf_counter["\\System\\No Such Counter"]'))
        check(missing == frame(NOT_SUPPORTED + b"\0Invalid performance counter format."),
              "missing counter: %r" % missing)

    out = agent.reader.text
    check("cannot calculate performance counter value" not in out, "a calculation failed:\n" + out)
    check("release_perf_collector(): performance counters removed: 1" in agent.reader.messages(),
          "the counters were not all removed:\n" + out)


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--agent", required=True)
    parser.add_argument("--agent-emulator", default="")
    parser.add_argument("--get", default="")
    parser.add_argument("--get-emulator", default="")
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    args = parser.parse_args()

    for name in ("agent", "get"):
        path = getattr(args, name)
        if path and not os.path.exists(path):
            print("skipped: %s not found (build that tree first)" % path)
            return SKIPPED
        if path:
            setattr(args, name, os.path.abspath(path))
    if args.case == "get" and not args.get:
        parser.error("the get case needs --get")
    # An emulator runs the Windows programs only.
    args.agent_emulator = emulator_for(args.agent, args.agent_emulator)
    args.get_emulator = emulator_for(args.get, args.get_emulator)

    fresh_dir(args.work_dir)

    try:
        CASES[args.case](args)
    except (Failure, subprocess.TimeoutExpired, OSError) as e:
        print("FAILED: %s: %s" % (args.case, e))
        return 1
    print("passed: %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
