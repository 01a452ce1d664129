#!/usr/bin/env python3
"""The get program against a fake agent written on Python's own sockets: the
exact request bytes, every kind of answer, and the failures.

    get_e2e.py --program <orvane_get> [--emulator <cmd|arg|...>] --work-dir <dir> --case <name>

The fake agent accepts one connection, reads the request (until a line feed
or for a short while), sends its scripted bytes and closes. Output is
compared without carriage returns; the "<program> [<thread>]: " prefix of
standard error lines is not compared.
"""

import subprocess
import sys
import threading

from expect import Failure, check
from framing import frame, header
from ports import closed_port, listener
from programs import Program, case_arguments, cases_of

RUN_TIMEOUT = 120
ACCESS = "Check access restrictions in Orvane agent configuration"


class FakeAgent:
    """One connection: records the request, sends answer, closes."""

    def __init__(self, answer):
        self.answer = answer
        self.request = None
        self.sock = listener(backlog=1, timeout=RUN_TIMEOUT)
        self.port = self.sock.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.thread.join(timeout=RUN_TIMEOUT)
        self.sock.close()
        return False

    def _serve(self):
        try:
            conn, _ = self.sock.accept()
        except OSError:
            return
        with conn:
            conn.settimeout(RUN_TIMEOUT)
            data = b""
            while not data.endswith(b"\n"):
                chunk = conn.recv(4096)
                if not chunk:
                    break
                data += chunk
            self.request = data
            conn.sendall(self.answer)


class Context(Program):
    def __init__(self, program, emulator, work_dir):
        super().__init__(program, emulator, work_dir, RUN_TIMEOUT)

    def run(self, args):
        """(exit code, standard output, standard error lines)"""
        r = super().run(args)
        return r.code, r.stdout, r.stderr


# ---------------------------------------------------------------- the cases

def case_answers(ctx):
    """The request is the key and a line feed, unframed; each answer prints
    as the agent meant it, with exit code 0."""
    cases = [
        (frame(b"1"), "1\n"),
        (frame(b"text with line ends\r\n\n"), "text with line ends\n"),
        (b"42\r\n", "42\n"),
        (frame(b"ab\0cd"), "ab\n"),
        (frame(b""), "\n"),
        (frame(b"ORV_NOTSUPPORTED\0Unsupported item key.\n"), "ORV_NOTSUPPORTED: Unsupported item key.\n"),
        (b"ORV_NOTSUPPORTED\0Plain reason.", "ORV_NOTSUPPORTED: Plain reason.\n"),
        (frame(b"ORV_NOTSUPPORTED\0"), "ORV_NOTSUPPORTED\n"),
        (frame(b"ORV_NOTSUPPORTED"), "ORV_NOTSUPPORTED\n"),
        (frame(b"ORV_NOTSUPPORTED\0\r\n"), "ORV_NOTSUPPORTED: \n"),
        (frame(b"ORV_NOTSUPPORTEDX\0reason"), "ORV_NOTSUPPORTEDX\n"),
    ]
    for answer, stdout in cases:
        with FakeAgent(answer) as agent:
            got = ctx.run(["-s", "127.0.0.1", "-p", agent.port, "-k", "system.cpu.load[all,avg1]"])
        check(agent.request == b"system.cpu.load[all,avg1]\n", "request bytes: %r" % agent.request)
        check(got == (0, stdout, []), "answer %r: expected %r, got %r" % (answer, stdout, got))


def case_non_ascii_key(ctx):
    """A key outside ASCII goes to the agent as UTF-8, whatever the system's
    ANSI code page."""
    key = "vfs.file.exists[C:\\\u00dcberwachung\\Gr\u00f6\u00dfe.txt]"
    with FakeAgent(frame(b"1")) as agent:
        got = ctx.run(["-s", "127.0.0.1", "-p", agent.port, "-k", key])
    check(agent.request == key.encode("utf-8") + b"\n", "request bytes: %r" % agent.request)
    check(got == (0, "1\n", []), "expected exit 0 and 1, got %r" % (got,))


def case_failures(ctx):
    """An agent that closes at once, one that is not there, and answers that
    break the framing: each with its messages and exit code 1."""
    with FakeAgent(b"") as agent:
        got = ctx.run(["-s", "127.0.0.1", "-p", agent.port, "-k", "agent.ping"])
    check(got == (1, "", [ACCESS]), "closed without answer: %r" % (got,))

    port = closed_port()
    got = ctx.run(["-s", "127.0.0.1", "-p", port, "-k", "agent.ping"])
    check(got == (1, "", ["Get value error: cannot connect to [[127.0.0.1]:%d]: Connection refused." % port]),
          "nobody listening: %r" % (got,))

    shorter = "Message from 127.0.0.1 is shorter than expected 10 bytes. Message ignored."
    longer = "Message from 127.0.0.1 is longer than expected 1 bytes. Message ignored."
    too_big = "Message size 134217729 from 127.0.0.1 exceeds the maximum size 134217728 bytes. Message ignored."
    for answer, message in ((header(10) + b"short", shorter),
                            (header(1) + b"12", longer),
                            (header(134217729), too_big)):
        with FakeAgent(answer) as agent:
            got = ctx.run(["-s", "127.0.0.1", "-p", agent.port, "-k", "agent.ping"])
        # The warning comes from the receive (before any log is open, on
        # standard error with its level), then the program's two lines.
        check(got[0] == 1 and got[1] == "" and got[2][-2:] == ["Get value error: " + message, ACCESS] and
              len(got[2]) == 3 and got[2][0].endswith(message), "answer %r: %r" % (answer, got))


def case_ports(ctx):
    """A port that is not a number from 0 to 65535 is refused before any
    connection is made."""
    cases = [
        ("70000", 'Incorrect port number "70000". Allowed [0:65535]'),
        ("65536", 'Incorrect port number "65536". Allowed [0:65535]'),
        ("-1", 'Incorrect port number "-1". Allowed [0:65535]'),
        ("99999999999999999999", 'Incorrect port number "99999999999999999999". Allowed [0:65535]'),
        ("abc", 'Incorrect port number "abc": not a number'),
        ("", 'Incorrect port number "": not a number'),
        ("80x", 'Incorrect port number "80x": not a number'),
        ("1 0", 'Incorrect port number "1 0": not a number'),
    ]
    for port, message in cases:
        got = ctx.run(["-s", "127.0.0.1", "-p", port, "-k", "agent.ping"])
        check(got == (1, "", [message]), "-p %r: %r" % (port, got))

    # The accepted forms of a number reach the agent on that port.
    with FakeAgent(frame(b"1")) as agent:
        got = ctx.run(["-s", "127.0.0.1", "-p", " +%d" % agent.port, "-k", "agent.ping"])
    check(got == (0, "1\n", []), "-p ' +port': %r" % (got,))


CASES = cases_of(globals())


def main():
    a = case_arguments(CASES)
    try:
        CASES[a.case](Context(a.program, a.emulator, a.work_dir))
    except (Failure, subprocess.TimeoutExpired, OSError) as e:
        print("FAILED: %s: %s" % (a.case, e))
        return 1
    print("passed: %s" % a.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
