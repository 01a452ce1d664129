#!/usr/bin/env python3
"""The agent's active checks, end to end, against a fake active server.

    active_checks_e2e.py --program <agent> [--emulator <cmd|arg|...>] --work-dir <dir> --case <name>

The agent runs in the foreground (under the emulator for the Windows build)
with a configuration written for the case: no passive listeners, one active
server (or several) on loopback ports served by active_fake_server.py, and
its log on the console, which the test reads. Every wait has a deadline;
nothing waits for a fixed time.
"""

import json
import os
import re
import sys
import time

from active_fake_server import ANSWER, HANG_UP, SILENT, ActiveServer, item, list_answer
from expect import Failure, check
from programs import LOG_HEADER, STOP_DEADLINE, STOPPED, case_arguments, command, start, stop, write_file

HOST = "e2e-host"
VERSION = "3.0.31-4"
# Enough for a cold start of the emulator; a hang shows as a failure.
START_DEADLINE = 90
STEP_DEADLINE = 30


class Agent:
    """The running agent and its console output."""

    def __init__(self, args, config):
        write_file(os.path.join(args.work_dir, "agent.conf"), config)
        self.proc, self.reader = start(command(args.program, args.emulator, ["-c", "agent.conf", "-f"]),
                                       args.work_dir)
        self.status = None

    @property
    def text(self):
        with self.reader.cond:
            return self.reader.text

    def messages(self):
        """(thread, message) of every complete log line so far."""
        with self.reader.cond:
            lines = self.reader.text.split("\n")[:-1]
        result = []
        for line in lines:
            m = LOG_HEADER.match(line)
            if m:
                result.append((m.group(1), line[m.end():]))
        return result

    def wait_for(self, predicate, seconds, what):
        """Waits until predicate(list of messages) holds."""
        end = time.monotonic() + seconds
        while True:
            if predicate([m for _, m in self.messages()]):
                return
            if self.proc.poll() is not None:
                raise Failure("the agent ended while waiting for %s:\n%s" % (what, self.text))
            left = end - time.monotonic()
            if left <= 0:
                raise Failure("no %s within %d seconds:\n%s" % (what, seconds, self.text))
            with self.reader.cond:
                self.reader.cond.wait(min(left, 0.5))

    def stop(self):
        self.status = stop(self.proc, STOP_DEADLINE)
        if self.status is None:
            raise Failure("the agent did not stop within %d seconds:\n%s" % (STOP_DEADLINE, self.text))
        self.reader.finish()
        check(self.status == 0, "exit status %s:\n%s" % (self.status, self.text))
        check(any(m.startswith(STOPPED) for _, m in self.messages()), "no stop banner:\n" + self.text)
        check(not any("terminated unexpectedly" in m for _, m in self.messages()),
              "a thread ended on its own:\n" + self.text)


def config(ports, extra=""):
    return ("Hostname=%s\nStartAgents=0\nLogType=console\nServerActive=%s\nBufferSend=1\nRefreshActiveChecks=60\n"
            % (HOST, ",".join("127.0.0.1:%d" % p for p in ports))) + extra


def started(agent_messages):
    return "agent #0 started [main process]" in agent_messages


# ------------------------------------------------------------------ checks of uploads

class Obj(list):
    """A JSON object as its list of pairs, in order."""


def load_pairs(text):
    return json.loads(text, object_pairs_hook=Obj)


def dump_compact(value):
    """Compact JSON written here, independently of the agent."""
    if isinstance(value, Obj):
        return "{" + ",".join(json.dumps(k) + ":" + dump_compact(v) for k, v in value) + "}"
    if isinstance(value, list):
        return "[" + ",".join(dump_compact(v) for v in value) + "]"
    return json.dumps(value, ensure_ascii=False)


def is_uint(value):
    return isinstance(value, int) and not isinstance(value, bool) and value >= 0


def check_upload(request, expected_values, t_begin, t_end):
    """One "agent data" request: compact, its pairs in order with their types;
    returns its values as (key, value, state, clock, ns)."""
    pairs = load_pairs(request.text)
    check(dump_compact(pairs) == request.text, "not compact JSON: %r" % request.text)
    check([k for k, _ in pairs] == ["request", "data", "clock", "ns"], "top-level pairs: %r" % request.text)
    top = dict(pairs)
    check(top["request"] == "agent data", "request %r" % top["request"])
    check(is_uint(top["clock"]) and is_uint(top["ns"]) and top["ns"] < 10 ** 9, "request time %r" % request.text)

    values = []
    for element in top["data"]:
        check(isinstance(element, Obj), "element is no object: %r" % (element,))
        names = [k for k, _ in element]
        e = dict(element)
        check(e.get("host") == HOST, "host %r" % (e.get("host"),))
        key = e.get("key")
        check(key in expected_values, "unexpected key %r" % (key,))
        value, state = expected_values[key]
        if state:
            check(names == ["host", "key", "value", "state", "clock", "ns"], "pairs of %s: %r" % (key, names))
            check(e["state"] == 1 and is_uint(e["state"]), "state of %s: %r" % (key, e["state"]))
        else:
            check(names == ["host", "key", "value", "clock", "ns"], "pairs of %s: %r" % (key, names))
        check(e["value"] == value, "value of %s: %r" % (key, e["value"]))
        check(is_uint(e["clock"]) and is_uint(e["ns"]) and e["ns"] < 10 ** 9, "time of %s: %r" % (key, element))
        # The wall clock in seconds since the epoch.
        check(t_begin - 5 <= e["clock"] <= t_end + 5, "clock of %s is not the current time: %r" % (key, e["clock"]))
        values.append((key, e["value"], state, e["clock"], e["ns"]))
    return values, (top["clock"], top["ns"])


def check_times_increase(uploads):
    """Each value is later than the one before it, and each request's own time
    lies after its values and before the values of the next request."""
    times = []
    for values, request_time in uploads:
        times += [(v[3], v[4]) for v in values] + [request_time]
    for a, b in zip(times, times[1:]):
        check(a < b, "times do not increase: %r then %r" % (a, b))


def check_arrived_once(unanswered, answered):
    """What went out without an answer was sent again: each of its values
    (known by its time) is in the answered uploads once."""
    delivered = [(v[3], v[4]) for values, _ in answered for v in values]
    for values, _ in unanswered:
        for v in values:
            check(delivered.count((v[3], v[4])) == 1, "value %r of an unanswered upload arrived %d times"
                  % (v, delivered.count((v[3], v[4]))))


# ------------------------------------------------------------------ cases

def case_values(args):
    """A list of three items, one not supported: the request, every upload
    byte for byte, the types, the order and the time stamps."""
    server = ActiveServer(list_answer([item("agent.ping"), item("agent.version"), item("agent.nosuch")]))
    t_begin = time.time()
    agent = Agent(args, config([server.port], "Timeout=2\nHostMetadata=meta 1\nListenIP=127.0.0.1,127.0.0.2\n"
                                             "ListenPort=10055\n"))
    try:
        agent.wait_for(started, START_DEADLINE, "start")
        ok = server.wait_for(lambda s: sum(1 for r in s.uploads() for v in r.json["data"]
                                           if v["key"] == "agent.ping") >= 3, STEP_DEADLINE)
        check(ok, "fewer than three agent.ping values arrived:\n" + agent.text)
    finally:
        agent.stop()
        server.stop()
    t_end = time.time()

    requests = server.list_requests()
    check(len(requests) == 1, "%d list requests" % len(requests))
    expected = ('{"request":"active checks","host":"%s","host_metadata":"meta 1","ip":"127.0.0.1","port":10055}'
                % HOST)
    check(requests[0].text == expected, "list request %r" % requests[0].text)

    expected_values = {"agent.ping": ("1", 0), "agent.version": (VERSION, 0),
                       "agent.nosuch": ("Unsupported item key.", 1)}
    uploads = [check_upload(r, expected_values, t_begin, t_end) for r in server.uploads()]
    check_times_increase(uploads)
    keys = [v[0] for values, _ in uploads for v in values]
    # Not retried until the next list names the item again.
    check(keys.count("agent.nosuch") == 1, "agent.nosuch sent %d times" % keys.count("agent.nosuch"))
    check(keys.count("agent.version") >= 2, "agent.version sent %d times" % keys.count("agent.version"))

    messages = [m for _, m in agent.messages()]
    check(messages.count('active check "agent.nosuch" is not supported: Unsupported item key.') == 1,
          "not-supported warning:\n" + agent.text)
    check("agent #2 started [active checks #1]" in messages, "no start line of the thread:\n" + agent.text)


PROCESS_VALUE = re.compile(r"^In process_value\(\) key:'%s:(.*)' value:'(.*)'$" % re.escape(HOST))


def case_reliability(args):
    """The server goes away while values are buffered and comes back on the
    same port: every value the agent buffered arrives once, in order."""
    items = list_answer([item("agent.ping"), item("agent.version")])
    first = ActiveServer(items)
    port = first.port
    second = None
    prefix = "active check data upload to [127.0.0.1:%d] " % port
    t_begin = time.time()
    agent = Agent(args, config([port], "Timeout=2\nDebugLevel=4\nBufferSize=100\n"))
    try:
        agent.wait_for(started, START_DEADLINE, "start")
        check(first.wait_for(lambda s: len(s.uploads()) >= 1, STEP_DEADLINE), "no upload:\n" + agent.text)
        # Stops accepting; an exchange under way is finished first.
        first.stop()

        def buffered_since_failure(messages):
            failing = [i for i, m in enumerate(messages) if m.startswith(prefix + "started to fail ([connect] ")]
            return failing and sum(1 for m in messages[failing[0]:] if PROCESS_VALUE.match(m)) >= 4

        agent.wait_for(buffered_since_failure, STEP_DEADLINE, "values buffered while the server is down")
        second = ActiveServer(items, port=port)
        agent.wait_for(lambda ms: prefix + "is working again" in ms, STEP_DEADLINE, "recovery")
        check(second.wait_for(lambda s: len(s.uploads()) >= 2, STEP_DEADLINE), "no upload after the restart")
    finally:
        agent.stop()
        first.stop()
        if second:
            second.stop()
    t_end = time.time()

    messages = [m for _, m in agent.messages()]
    check(sum(1 for m in messages if m.startswith(prefix + "started to fail")) == 1, "failure warned more than once")
    check(messages.count(prefix + "is working again") == 1, "recovery warned more than once")

    expected_values = {"agent.ping": ("1", 0), "agent.version": (VERSION, 0)}
    uploads = [check_upload(r, expected_values, t_begin, t_end) for r in first.uploads() + second.uploads()]
    check_times_increase(uploads)

    # What the agent buffered, from its own log, against what arrived.
    buffered = [PROCESS_VALUE.match(m).groups() for m in messages if PROCESS_VALUE.match(m)]
    arrived = [(v[0], v[1]) for values, _ in uploads for v in values]
    check(arrived == buffered[:len(arrived)],
          "arrived values differ from the buffered ones:\n  buffered %r\n  arrived  %r" % (buffered, arrived))
    failing = next(i for i, m in enumerate(messages) if m.startswith(prefix + "started to fail"))
    working = messages.index(prefix + "is working again")
    last_outage_value = sum(1 for m in messages[:working] if PROCESS_VALUE.match(m))
    outage_values = sum(1 for m in messages[failing:working] if PROCESS_VALUE.match(m))
    check(outage_values >= 4, "only %d values buffered while the server was down" % outage_values)
    check(len(arrived) >= last_outage_value, "values buffered while the server was down did not all arrive")
    # The backlog went out as one batch on the first connection that worked.
    check(len(uploads[len(first.uploads())][0]) >= outage_values, "the first upload after the restart is short")


def case_bad_answers(args):
    """Answers that cannot be used are refused with their messages; each
    thread goes on running, and a list with faulty entries skips only those."""
    bodies = {
        "garbage": ("garbage", "cannot parse list of active checks: cannot parse as a valid JSON object: invalid"
                               " object format, expected opening character '{' at: 'garbage'"),
        "no_response": ('{"data":[]}', "cannot parse list of active checks: Can't find pair with name"
                                       " \"response\""),
        "refused": ('{"response":"failed","info":"host [%s] not found"}' % HOST,
                    "no active checks on server [127.0.0.1:{port}]: host [%s] not found" % HOST),
        "no_data": ('{"response":"success"}', "cannot parse list of active checks: Can't find pair with name"
                                              " \"data\""),
        "data_type": ('{"response":"success","data":{"key":"agent.ping"}}',
                      "cannot parse list of active checks: Can't open JSON array \"{\"key\":\"agent.ping\"}}\""),
        "element_type": ('{"response":"success","data":["agent.ping"]}',
                         "cannot parse list of active checks: Can't open JSON object \"\"agent.ping\"]}\""),
    }
    servers = {name: ActiveServer(body) for name, (body, _) in bodies.items()}
    faulty = ActiveServer(list_answer([{"key": "agent.ping", "lastlogsize": 0, "mtime": 0},
                                       {"key": "agent.hostname", "delay": 1, "lastlogsize": -1, "mtime": 0},
                                       {"key": "agent.version", "delay": 1, "lastlogsize": 0}]))
    ports = [s.port for s in servers.values()] + [faulty.port]
    t_begin = time.time()
    agent = Agent(args, config(ports, "Timeout=2\nDebugLevel=4\n"))

    def alive_after(port, line):
        """The thread of port logged line and then went on offering its buffer."""
        send_line = "In send_buffer() host:'127.0.0.1' port:%d entries:" % port

        def holds(messages):
            if line not in messages:
                return False
            return sum(1 for m in messages[messages.index(line):] if m.startswith(send_line)) >= 2
        return holds

    try:
        agent.wait_for(started, START_DEADLINE, "start")
        for name, (_, line) in bodies.items():
            line = line.replace("{port}", str(servers[name].port))
            agent.wait_for(alive_after(servers[name].port, line), STEP_DEADLINE, "%r and a running thread" % line)
        check(faulty.wait_for(lambda s: len(s.uploads()) >= 2, STEP_DEADLINE), "no upload from the faulty list")
    finally:
        agent.stop()
        for s in list(servers.values()) + [faulty]:
            s.stop()
    t_end = time.time()

    messages = [m for _, m in agent.messages()]
    for tag in ("delay", "lastlogsize", "mtime"):
        check('cannot retrieve value of tag "%s"' % tag in messages, "no warning for %s:\n%s" % (tag, agent.text))
    for name, s in servers.items():
        check(not s.uploads(False), "values were sent to the %s server" % name)
    uploads = [check_upload(r, {"agent.version": (VERSION, 0)}, t_begin, t_end) for r in faulty.uploads()]
    check_times_increase(uploads)


def case_silent(args):
    """Servers that accept and never answer: the list request and the upload
    are timed out and the values wait for a server that answers."""
    list_silent = ActiveServer(list_answer([]), list_mode=SILENT)
    data_silent = ActiveServer(list_answer([item("agent.ping")]), data_mode=SILENT)
    t_begin = time.time()
    agent = Agent(args, config([list_silent.port, data_silent.port], "Timeout=1\n"))
    list_failing = "active check configuration update from [127.0.0.1:%d] started to fail (" % list_silent.port
    data_prefix = "active check data upload to [127.0.0.1:%d] " % data_silent.port
    try:
        agent.wait_for(started, START_DEADLINE, "start")
        agent.wait_for(lambda ms: any(m.startswith(list_failing) for m in ms), STEP_DEADLINE,
                       "the list request timed out")
        check(list_silent.wait_for(lambda s: any(r.peer_closed for r in s.list_requests()), STEP_DEADLINE),
              "the agent kept the unanswered list connection open")
        agent.wait_for(lambda ms: any(m.startswith(data_prefix + "started to fail ([recv] ") for m in ms),
                       STEP_DEADLINE, "the upload timed out")
        check(data_silent.wait_for(lambda s: any(r.peer_closed for r in s.uploads(False)), STEP_DEADLINE),
              "the agent kept the unanswered upload connection open")
        with data_silent.cond:
            data_silent.data_mode = ANSWER
        agent.wait_for(lambda ms: data_prefix + "is working again" in ms, STEP_DEADLINE, "recovery")
        check(data_silent.wait_for(lambda s: len(s.uploads()) >= 2, STEP_DEADLINE), "no uploads after recovery")
    finally:
        agent.stop()
        list_silent.stop()
        data_silent.stop()
    t_end = time.time()

    expected_values = {"agent.ping": ("1", 0)}
    unanswered = [check_upload(r, expected_values, t_begin, t_end)
                  for r in data_silent.uploads(False) if not r.answered]
    answered = [check_upload(r, expected_values, t_begin, t_end) for r in data_silent.uploads()]
    check_times_increase(answered)
    check_arrived_once(unanswered, answered)


def case_hang_up(args):
    """A server that reads each upload and closes without answering has taken
    nothing: the values stay buffered and arrive once it answers."""
    server = ActiveServer(list_answer([item("agent.ping")]), data_mode=HANG_UP)
    prefix = "active check data upload to [127.0.0.1:%d] " % server.port
    t_begin = time.time()
    agent = Agent(args, config([server.port], "Timeout=2\n"))
    try:
        agent.wait_for(started, START_DEADLINE, "start")
        agent.wait_for(lambda ms: prefix + "started to fail ([recv] connection closed without an answer)" in ms,
                       STEP_DEADLINE, "the unanswered upload counted as a failure")
        check(server.wait_for(lambda s: len(s.uploads(False)) >= 2, STEP_DEADLINE), "the upload was not retried")
        with server.cond:
            server.data_mode = ANSWER
        agent.wait_for(lambda ms: prefix + "is working again" in ms, STEP_DEADLINE, "recovery")
        check(server.wait_for(lambda s: len(s.uploads()) >= 1, STEP_DEADLINE), "no answered upload")
    finally:
        agent.stop()
        server.stop()
    t_end = time.time()

    expected_values = {"agent.ping": ("1", 0)}
    hung_up = [check_upload(r, expected_values, t_begin, t_end) for r in server.uploads(False) if not r.answered]
    answered = [check_upload(r, expected_values, t_begin, t_end) for r in server.uploads()]
    check_arrived_once(hung_up, answered)


CASES = {"values": case_values, "reliability": case_reliability, "bad_answers": case_bad_answers,
         "silent": case_silent, "hang_up": case_hang_up}


def main():
    args = case_arguments(CASES)
    try:
        CASES[args.case](args)
    except Failure as e:
        print("FAILED: %s\n%s" % (args.case, e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
