#!/usr/bin/env python3
"""End-to-end cases of orvane_sender against the fake server.

    sender_e2e.py --program <sender> [--emulator <cmd|arg|...>] --work-dir <dir> --case <name>

The program runs as a user would run it (under the emulator for the Windows
build), in the work folder, with the fake server on a loopback port. Output
is compared without carriage returns; each standard error line starts with
"<program name> [<thread>]: ", which is not compared.
"""

import os
import re
import shutil
import socket
import subprocess
import time

from expect import check
from ports import closed_port
from programs import Program, Result, case_arguments, cases_of
from sender_fake_server import CLOSE, GARBAGE, FakeServer, partial_answer, success_answer

HINT = "Sending failed. Use option -vv for more detailed output.\n"
RUN_TIMEOUT = 120


class Context(Program):
    def __init__(self, program, emulator, work_dir):
        super().__init__(program, emulator, work_dir, RUN_TIMEOUT)
        self.windows = program.endswith(".exe")

    def write(self, name, data):
        if isinstance(data, str):
            data = data.encode()
        with open(os.path.join(self.work_dir, name), "wb") as f:
            f.write(data)
        return name


def expect(result, code, stdout, stderr=()):
    check(result.code == code, "exit code %s expected" % code, result)
    check(result.stdout == stdout, "stdout expected:\n" + stdout, result)
    check(result.stderr == list(stderr), "stderr expected:\n" + "\n".join(stderr), result)


def info_line(values, failed=0):
    return 'info from server: "processed: %d; failed: %d; total: %d; seconds spent: 0.000042"\n' % (
        values - failed, failed, values)


def summary(sent, total=None):
    return "sent: %d; skipped: %d; total: %d\n" % (sent, (total or sent) - sent, total or sent)


def value_lines(count, start=1):
    return "".join("h%d k%d v %d\n" % (i, i, i) for i in range(start, start + count))


def objects(count, start=1):
    return [{"host": "h%d" % i, "key": "k%d" % i, "value": "v %d" % i} for i in range(start, start + count)]


def server_args(server):
    return ["-z", "127.0.0.1", "-p", server.port]


# ---------------------------------------------------------------- the cases

def case_single_value(ctx):
    with FakeServer() as server:
        r = ctx.run(server_args(server) + ["-s", "h", "-k", "k", "-o", "a b"])
    expect(r, 0, info_line(1) + summary(1))
    check(len(server.requests) == 1, "one request")
    req = server.requests[0]
    check(req.body == b'{"request":"sender data","data":[{"host":"h","key":"k","value":"a b"}]}',
          "request bytes: %r" % req.body)
    check(req.header == b"ORVD\x01" + len(req.body).to_bytes(8, "little"), "header %r" % req.header)


def case_non_ascii_arguments(ctx):
    # Host, key and value outside ASCII reach the JSON as UTF-8, whatever
    # the system's ANSI code page.
    host, key, value = "h\u00f6st", "gr\u00f6\u00dfe", "Gr\u00f6\u00dfe \u00dcberwachung"
    with FakeServer() as server:
        r = ctx.run(server_args(server) + ["-s", host, "-k", key, "-o", value])
    expect(r, 0, info_line(1) + summary(1))
    check(len(server.requests) == 1, "one request")
    expected = ('{"request":"sender data","data":[{"host":"%s","key":"%s","value":"%s"}]}' % (host, key, value))
    check(server.requests[0].body == expected.encode("utf-8"), "request bytes: %r" % server.requests[0].body)


def case_batch_boundaries(ctx):
    for lines, batches in ((1, [1]), (250, [250]), (251, [250, 1]), (500, [250, 250]), (501, [250, 250, 1])):
        name = ctx.write("in%d.txt" % lines, value_lines(lines))
        with FakeServer() as server:
            r = ctx.run(server_args(server) + ["-i", name])
        expect(r, 0, "".join(info_line(b) for b in batches) + summary(lines))
        check([len(q.json["data"]) for q in server.requests] == batches, "%d lines: batches %s" % (lines, batches))
        check([o for q in server.requests for o in q.json["data"]] == objects(lines),
              "%d lines: every value once, in order" % lines)
        check(all(list(q.json) == ["request", "data"] for q in server.requests), "pairs of a request")


def case_input_syntax(ctx):
    lines = [
        (b'h k "x \\"y\\" z"', "h", "k", 'x "y" z'),
        (b'h k x "y" z', "h", "k", 'x "y" z'),
        (b'"h 1" "k 1" "a\\\\b\\nc\\td"', "h 1", "k 1", "a\\b\nc\\td"),
        (b"h\tk\t  spaced value \t ", "h", "k", "spaced value \t "),
        (b"- k default host", "defhost", "k", "default host"),
        (b'"-" k quoted dash', "defhost", "k", "quoted dash"),
        (b"h k windows line end\r", "h", "k", "windows line end"),
        (b'h k \\"unquoted\\"', "h", "k", '\\"unquoted\\"'),
        (b'h k "caf\xc3\xa9"', "h", "k", "caf\u00e9"),
        (b'h "k[\\"a b\\"]" x ""', "h", 'k["a b"]', 'x ""'),
        (b'h k ""', "h", "k", ""),
        (b"h k v" + b"w" * 200000, "h", "k", "v" + "w" * 200000),
    ]
    name = ctx.write("syntax.txt", b"\n".join(line for line, *_ in lines))  # no line feed after the last
    with FakeServer() as server:
        r = ctx.run(server_args(server) + ["-s", "defhost", "-i", name])
    expect(r, 0, info_line(len(lines)) + summary(len(lines)))
    check(len(server.requests) == 1, "one request", r)
    got = [(o["host"], o["key"], o["value"]) for o in server.requests[0].json["data"]]
    check(got == [tuple(expected) for _, *expected in lines], "values: %r" % [g[:3] for g in got])


def case_timestamps(ctx):
    name = ctx.write("ts.txt", "h k 1700000000 42\nh k2 0 \"x y\"\nh k3 2147483647 z\n")
    with FakeServer() as server:
        before = int(time.time())
        r = ctx.run(server_args(server) + ["-T", "-i", name])
        after = int(time.time()) + 1
    expect(r, 0, info_line(3) + summary(3))
    check(len(server.requests) == 1, "one request")
    text = server.requests[0].text
    check(text.startswith('{"request":"sender data","data":[{"host":"h","key":"k","value":"42","clock":1700000000},'
                          '{"host":"h","key":"k2","value":"x y","clock":0},'
                          '{"host":"h","key":"k3","value":"z","clock":2147483647}],"clock":'), text)
    m = re.fullmatch(r'.*\],"clock":(\d+),"ns":(\d+)\}', text)
    check(m is not None, "clock and ns after the data: " + text)
    check(before <= int(m.group(1)) <= after and int(m.group(2)) < 1000000000, "send time " + text)


def case_input_errors(ctx):
    good = "h k v\n"
    cases = [
        # input, extra options, standard error, requests expected
        (good + "\n", [], ["ERROR: [line 2] 'Hostname' required"]),
        ('h k "abc" d\n', [], ["ERROR: [line 1] too many parameters"]),
        ('h k "abc\n', [], ["ERROR: [line 1] 'Key value' required"]),
        ("h k\n", [], ["ERROR: [line 1] 'Key value' required"]),
        (good + good + "h\n", [], ["ERROR: [line 3] 'Key' required"]),
        ('"h\n', [], ["ERROR: [line 1] 'Hostname' required"]),
        ('"h"x k v\n', [], ["ERROR: [line 1] 'Hostname' required"]),
        ("- k v\n", [], ["ERROR: [line 1] '-' encountered as 'Hostname', but no default hostname was specified"]),
        ("h k 1\n", ["-T"], ["ERROR: [line 1] 'Key value' required"]),
        ("h k\n", ["-T"], ["ERROR: [line 1] 'Timestamp' required"]),
        ("h k 2147483648 v\n", ["-T"], []),
        ("h k -1 v\n", ["-T", "-v"], ["Warning: [line 1] invalid 'Timestamp' value detected"]),
        ("h k 12x v\n", ["-T", "-v"], ["Warning: [line 1] invalid 'Timestamp' value detected"]),
    ]
    for text, options, stderr in cases:
        name = ctx.write("bad.txt", text)
        with FakeServer() as server:
            r = ctx.run(server_args(server) + options + ["-i", name])
        expect(r, 1, HINT, stderr)
        check(len(server.requests) == 0, "nothing sent for %r" % text)

    # Batches sent before the bad line stay sent; the batch it cut short is not sent.
    name = ctx.write("late.txt", value_lines(260) + "h k \"x\n" + value_lines(5, 261))
    with FakeServer() as server:
        r = ctx.run(server_args(server) + ["-i", name])
    expect(r, 1, info_line(250) + HINT, ["ERROR: [line 261] 'Key value' required"])
    check([len(q.json["data"]) for q in server.requests] == [250], "only the full batch")


def case_answers(ctx):
    lines = ctx.write("in.txt", value_lines(251))
    # Partial success: reading goes on, the exit code is 2.
    with FakeServer([partial_answer, success_answer]) as server:
        r = ctx.run(server_args(server) + ["-i", lines])
    expect(r, 2, info_line(250, failed=1) + info_line(1) + summary(251))
    check(len(server.requests) == 2, "both batches sent")

    # A failed batch stops everything; it is not sent again.
    failed = lambda n: '{"response":"failed"}'  # noqa: E731
    for answers, options, sent, stdout, stderr in (
            ([failed], [], 1, HINT, []),
            ([failed], ["-vv"], 1, "Sending failed.\n",
             ['Warning: incorrect answer from server [{"response":"failed"}]']),
            ([GARBAGE], ["-v"], 1, HINT, ["Warning: incorrect answer from server [this is no JSON]"]),
            ([CLOSE], ["-v"], 1, HINT, ["Warning: incorrect answer from server []"]),
            ([lambda n: '{"info":"processed: 1; failed: 0"}'], [], 1, HINT, []),
            ([lambda n: '{"response":"Success"}'], [], 1, HINT, []),
            ([success_answer, failed], [], 2, info_line(250) + HINT, [])):
        big = ctx.write("big.txt", value_lines(600))
        with FakeServer(answers) as server:
            r = ctx.run(server_args(server) + options + ["-i", big])
        check(r.code == 1 and r.stdout == stdout, "exit 1, stdout %r" % stdout, r)
        warnings = [line for line in r.stderr if not line.startswith("DEBUG: ")]
        check(warnings == stderr, "stderr %r" % stderr, r)
        check(len(server.requests) == sent, "%d requests" % sent, r)
        check([o for q in server.requests for o in q.json["data"]] == objects(250 * sent), "no value twice")

    # The next batch of a file is read while the server handles the one
    # before it; once that one fails, a bad line found ahead is not reported.
    name = ctx.write("failed_then_bad.txt", value_lines(300) + "h k\n" + value_lines(5, 302))
    with FakeServer([failed, success_answer]) as server:
        r = ctx.run(server_args(server) + ["-i", name])
    expect(r, 1, HINT, [])
    check(len(server.requests) == 1, "the failed batch only", r)

    # An answer without info is a success; an info without the counts too.
    for answer in ('{"response":"success"}', '{"response":"success","info":"all fine"}'):
        with FakeServer([lambda n: answer]) as server:
            r = ctx.run(server_args(server) + ["-s", "h", "-k", "k", "-o", "v"])
        expect(r, 0, ('info from server: "all fine"\n' if "info" in answer else "") + summary(1))


def case_refused(ctx):
    port = closed_port()
    r = ctx.run(["-z", "127.0.0.1", "-p", port, "-s", "h", "-k", "k", "-o", "v"])
    expect(r, 1, HINT)
    r = ctx.run(["-vv", "-z", "127.0.0.1", "-p", port, "-s", "h", "-k", "k", "-o", "v"])
    check(r.code == 1 and r.stdout == "Sending failed.\n", "failure without hint", r)
    check("DEBUG: send value error: cannot connect to [[127.0.0.1]:%d]: Connection refused." % port in r.stderr,
          "reason at debug level", r)


def case_stdin(ctx):
    with FakeServer() as server:
        r = ctx.run(server_args(server) + ["-s", "dh", "-i", "-"], stdin=(value_lines(3) + "- k v\n").encode())
    expect(r, 0, info_line(4) + summary(4))
    check(server.requests[0].json["data"] == objects(3) + [{"host": "dh", "key": "k", "value": "v"}], "values")


def case_real_time(ctx):
    with FakeServer() as server:
        p = subprocess.Popen(ctx.command(server_args(server) + ["-r", "-i", "-"]), stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=ctx.work_dir)
        try:
            # Values that arrive together go in one request, without waiting
            # for the end of the input.
            p.stdin.write(value_lines(3).encode())
            p.stdin.flush()
            check(server.wait_requests(1), "values sent before the end of the input")
            check(server.requests[0].json["data"] == objects(3), "the three values in one request")

            p.stdin.write(value_lines(1, 4).encode())
            p.stdin.flush()
            check(server.wait_requests(2), "a later value sent on its own")
            check(server.requests[1].json["data"] == objects(1, 4), "the fourth value")

            # Input that keeps coming is still sent at least once a second.
            line = 5
            start = len(server.requests)
            deadline = time.monotonic() + 60
            while len(server.requests) < start + 3 and time.monotonic() < deadline:
                p.stdin.write(value_lines(1, line).encode())
                p.stdin.flush()
                line += 1
                server.wait_requests(start + 3, deadline=0.05)
            check(len(server.requests) >= start + 3, "sends while input keeps coming")
            out, err = p.communicate(timeout=RUN_TIMEOUT)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
    r = Result(p.returncode, out, err)
    total = line - 1
    check(r.code == 0 and r.stdout.endswith(summary(total)) and r.stderr == [], "ends well", r)
    check([o for q in server.requests for o in q.json["data"]] == objects(total), "every value once, in order")

    # A failed batch ends the program even while standard input stays open.
    with FakeServer([lambda n: '{"response":"failed"}']) as server:
        p = subprocess.Popen(ctx.command(server_args(server) + ["-r", "-i", "-"]), stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=ctx.work_dir)
        try:
            p.stdin.write(value_lines(1).encode())
            p.stdin.flush()
            code = p.wait(timeout=RUN_TIMEOUT)
            out, err = p.stdout.read(), p.stderr.read()
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            p.stdin.close()
    expect(Result(code, out, err), 1, HINT)
    check(len(server.requests) == 1, "the failed batch only")


def case_config(ctx):
    with FakeServer() as first, FakeServer() as second:
        conf = ctx.write("sender.conf", "# the agent's file\nServer=127.0.0.1\nLogType=console\n"
                         "ServerActive=127.0.0.1:%d, 127.0.0.2:%d\nHostname=cfghost\nUnknownParameter=1\n"
                         % (first.port, second.port))
        r = ctx.run(["-c", conf, "-k", "k", "-o", "v"])
        expect(r, 0, info_line(1) + summary(1))
        r = ctx.run(["-c", conf, "-s", "own", "-p", second.port, "-k", "k", "-o", "v"])
        expect(r, 0, info_line(1) + summary(1))
    check([q.json["data"][0]["host"] for q in first.requests] == ["cfghost"], "first entry and Hostname")
    check([q.json["data"][0]["host"] for q in second.requests] == ["own"], "-p and -s win")

    # -z replaces the whole entry, its port included.
    with FakeServer() as server:
        conf = ctx.write("z.conf", "ServerActive=127.0.0.1:%d\n" % server.port)
        ctx.run(["-c", conf, "-z", "127.0.0.1", "-s", "h", "-k", "k", "-o", "v"])
    check(len(server.requests) == 0, "the entry's port is not used with -z")

    # An IPv6 entry in brackets.
    with FakeServer(family=socket.AF_INET6, host="::1") as server:
        conf = ctx.write("v6.conf", "ServerActive=[::1]:%d\nHostname=six\n" % server.port)
        r = ctx.run(["-c", conf, "-i", ctx.write("v6.txt", "- k v\n")])
    expect(r, 0, info_line(1) + summary(1))
    check(server.requests[0].json["data"][0]["host"] == "six", "host from the file for '-'")

    for text, stderr, stdout in (
            ("ServerActive=[::1\n", ['error parsing "ServerActive" option: address "[::1" is invalid'], ""),
            ("ServerActive=h:65536,x\n", ['error parsing "ServerActive" option: address "h:65536" is invalid'], ""),
            ("Hostname=h\n", ["ERROR: 'ServerActive' parameter required"], HINT),
            ("ServerActive=127.0.0.1:80\n", ["ERROR: Incorrect port number [80]. Allowed [1024:65535]"], HINT)):
        conf = ctx.write("bad.conf", text)
        expect(ctx.run(["-c", conf, "-k", "k", "-o", "v"]), 1, stdout, stderr)

    # Without Hostname there is no host for a single value.
    with FakeServer() as server:
        conf = ctx.write("nohost.conf", "ServerActive=127.0.0.1:%d\n" % server.port)
        expect(ctx.run(["-v", "-c", conf, "-k", "k", "-o", "v"]), 1, HINT, ["Warning: 'Hostname' parameter required"])
    check(len(server.requests) == 0, "nothing sent")


def case_ports(ctx):
    with FakeServer() as server:
        for port, message in (("80", "Incorrect port number [80]. Allowed [1024:65535]"),
                              ("1023", "Incorrect port number [1023]. Allowed [1024:65535]"),
                              ("70000", "Incorrect port number [70000]. Allowed [1024:65535]"),
                              ("65536", "Incorrect port number [65536]. Allowed [1024:65535]"),
                              ("-5", "Incorrect port number [-5]. Allowed [1024:65535]"),
                              ("abc", 'Incorrect port number "abc": not a number'),
                              ("%dx" % server.port, 'Incorrect port number "%dx": not a number' % server.port)):
            expect(ctx.run(["-z", "127.0.0.1", "-p", port, "-s", "h", "-k", "k", "-o", "v"]), 1, HINT,
                   ["ERROR: " + message])
        # The C library's form with blanks and a sign is a number.
        expect(ctx.run(["-z", "127.0.0.1", "-p", " +%d" % server.port, "-s", "h", "-k", "k", "-o", "v"]), 0,
               info_line(1) + summary(1))
    check(len(server.requests) == 1, "only the valid port was used")


def case_files(ctx):
    r = ctx.run(["-z", "127.0.0.1", "-i", "missing.txt"])
    check(r.code == 1 and r.stdout == HINT and len(r.stderr) == 1
          and r.stderr[0].startswith("ERROR: cannot open [missing.txt]: "), "missing file", r)
    if not ctx.windows:
        # A folder opens but cannot be read: a failure, not an empty input.
        os.makedirs(os.path.join(ctx.work_dir, "folder"), exist_ok=True)
        r = ctx.run(["-z", "127.0.0.1", "-i", "folder"])
        check(r.code == 1 and r.stdout == HINT and len(r.stderr) == 1
              and r.stderr[0].startswith("ERROR: cannot read [folder]: "), "folder", r)
    # An empty input sends nothing and succeeds.
    with FakeServer() as server:
        r = ctx.run(server_args(server) + ["-i", ctx.write("empty.txt", "")])
    expect(r, 0, summary(0))
    check(len(server.requests) == 0, "no request for no values")


def case_tls(ctx):
    # A TLS connection that cannot be set up (here: no usable key) fails, and
    # nothing goes out in the clear.
    with FakeServer() as server:
        r = ctx.run(server_args(server) + ["--tls-connect", "psk", "--tls-psk-identity", "id", "--tls-psk-file",
                                           "missing.psk", "-s", "h", "-k", "k", "-o", "v"])
        check(r.code == 1, "TLS connection fails", r)
        expect(ctx.run(server_args(server) + ["--tls-connect", "tls", "-s", "h", "-k", "k", "-o", "v"]), 1, "",
               ['ERROR: invalid value of "TLSConnect" or "--tls-connect" parameter'])
    check(len(server.requests) == 0, "no request in the clear")


CASES = cases_of(globals())


def main():
    a = case_arguments(CASES)
    program = a.program
    if a.emulator:
        # The program calls itself by the name it was started with.
        program = os.path.join(a.work_dir, "orvane_sender.exe")
        shutil.copyfile(a.program, program)
    CASES[a.case](Context(program, a.emulator, a.work_dir))
    print("ok: " + a.case)


if __name__ == "__main__":
    main()
