#!/usr/bin/env python3
"""Start-up and stop of the agent, end to end.

Runs the built agent (through the build's emulator for the Windows build) in
a scratch folder with a configuration file written for the case, and checks
its exit status and its exact output.

    agent_startup.py --program <path> [--emulator <runner>] --work-dir <dir> <case>

Standard error lines begin with the program name and thread number
("orvane_duvure [1234]: "), log lines with the thread number and local time;
both are checked for their form and then left out of the comparison. Windows
output has CR LF line ends; CR is dropped before comparing.
"""

import argparse
import os
import signal
import subprocess
import sys

from expect import Failure, poll_until
from ports import free_port, port_taken, start_on_free_port
from programs import (LOG_HEADER, STOP_DEADLINE, STOPPED, VERSION_LINE, command, emulator_for, fresh_dir, kill,
                      log_messages, prefixed_stderr, read_text, start, stop, strip_cr, write_file)

# Enough for a cold start of the emulator; a hang shows as a failure.
START_DEADLINE = 90
RUN_DEADLINE = 120

BASE = "Hostname=test\nServer=127.0.0.1\n"
CONSOLE = BASE + "LogType=console\n"


def pad45(text):
    return text.ljust(45)


# Cases that end by themselves: configuration, arguments, expected exit
# status, expected standard error lines (without the prefix), and expected
# standard output (None: not compared; a callable: a check of its own).
ONE_SHOT = {
    "unknown_parameter": (BASE + "NoSuchParameter=1\n", [], 1,
                          ['unknown parameter "NoSuchParameter" in config file "agent.conf", line 3'], ""),
    "listen_port_low": (BASE + "ListenPort=1023\n", [], 1,
                        ['wrong value of "ListenPort" in config file "agent.conf", line 3'], ""),
    "timeout_high": (BASE + "Timeout=31\n", [], 1,
                     ['wrong value of "Timeout" in config file "agent.conf", line 3'], ""),
    "bad_server_active": (BASE + "ServerActive=a,[::1\n", [], 1,
                          ['error parsing a "ServerActive" option: address "[::1" is invalid'], ""),
    "bad_server_port": (BASE + "ServerActive=a:x\n", [], 1,
                        ['error parsing a "ServerActive" option: address "a:x" is invalid'], ""),
    "repeated_server_active": (BASE + "ServerActive=a,a:10051\n", [], 1,
                               ['error parsing a "ServerActive" option: address "a:10051" specified more than once'],
                               ""),
    "no_checks": ("Hostname=test\nStartAgents=0\nLogType=console\n", ["-f"], 1,
                  ["ERROR: either active or passive checks must be enabled"], ""),
    "console_without_foreground": (CONSOLE, [], 1,
                                   ['ERROR: "LogType" "console" parameter can only be used with the -f (--foreground)'
                                    ' command line option'], ""),
    "all_checks": ("StartAgents=2\nHostname=bad/name\nSourceIP=host\nLogType=file\n", [], 1,
                   ["ERROR: StartAgents is not 0, parameter Server must be defined",
                    "ERROR: invalid \"Hostname\" configuration parameter: 'bad/name': name contains invalid"
                    " character '/'",
                    "ERROR: invalid \"SourceIP\" configuration parameter: 'host'",
                    'ERROR: "LogType" "file" parameter requires "LogFile" parameter to be set'], ""),
    "bad_alias": (CONSOLE + "Alias=a b:agent.ping\n", ["-f"], 1,
                  ['ERROR: cannot add alias "a b:agent.ping": invalid character at position 2'], ""),
    "bad_user_parameter": (CONSOLE + "UserParameter=u[x],echo 1\n", ["-f"], 1,
                           ['ERROR: cannot add user parameter "u[x],echo 1": syntax error'], ""),
    "too_many_threads": (CONSOLE + "StartAgents=100\nServerActive=" +
                         ",".join("s%d" % i for i in range(64)) + "\n", ["-f"], 1, [],
                         lambda out: check_too_many_threads(out)),
    "test_item": (BASE, ["-t", "agent.ping"], 0, [], pad45("agent.ping") + " [u|1]\n"),
    "test_alias": (BASE + "Alias=my.ping:agent.ping\n", ["-t", "my.ping"], 0, [],
                   pad45("my.ping") + " [u|1]\n"),
    "test_unsupported": (BASE, ["-t", "Agent.Ping"], 0, [],
                         pad45("Agent.Ping") + " [m|ORV_NOTSUPPORTED] [Unsupported item key.]\n"),
    "print_items": (BASE + "Alias=my.ping:agent.ping\nUserParameter=my.user,echo 1\n", ["-p"], 0, [],
                    lambda out: check_print_items(out)),
    # The native build has no service control manager.
    "service_multiple": (CONSOLE, ["-i", "-m"], 1, ["ERROR: service control is not implemented"], ""),
    "run_without_foreground": (BASE + "LogType=file\nLogFile=agent.log\n", [], 1,
                               ["ERROR: service control is not implemented"], ""),
    "service_multiple_invalid": ("Hostname=test\n", ["-x", "-m"], 1,
                                 ["ERROR: StartAgents is not 0, parameter Server must be defined",
                                  'ERROR: "LogType" "file" parameter requires "LogFile" parameter to be set'], ""),
}


# Names outside ASCII, and outside the ANSI code page's reach as UTF-8:
# a Windows program that took its narrow arguments for UTF-8 would look for
# another file.
NON_ASCII_DIR = "\u00dcberwachung"
NON_ASCII_FILE = "Gr\u00f6\u00dfe.txt"
NON_ASCII_KEY = "vfs.file.exists[%s]" % NON_ASCII_FILE


def pad45_bytes(text):
    """The key column, which is 45 bytes of UTF-8 wide."""
    return text.encode("utf-8").ljust(45).decode("utf-8")


ONE_SHOT.update({
    # The configuration file in a folder with a non-ASCII name: its user
    # parameter is found only when the file is.
    "non_ascii_config": (BASE + "UserParameter=conf.found,echo found\n", ["-t", "conf.found"], 0, [],
                         pad45("conf.found") + " [t|found]\n"),
    # A non-ASCII file name inside the key of -t.
    "non_ascii_key": (BASE, ["-t", NON_ASCII_KEY], 0, [], pad45_bytes(NON_ASCII_KEY) + " [u|1]\n"),
})

# Where a case's configuration file goes, inside the work folder.
CONFIG_DIR = {"non_ascii_config": NON_ASCII_DIR}


def check_too_many_threads(out):
    lines = log_messages(out)
    expected = ("Too many agent threads. Please reduce the StartAgents configuration parameter or the number of"
                " active servers in ServerActive configuration parameter.")
    if expected not in lines:
        raise Failure("no too-many-threads message")
    if lines[-1] != expected or any("started" in line and "#0" in line for line in lines):
        raise Failure("the agent went on after the too-many-threads message")


def check_print_items(out):
    lines = out.split("\n")
    if pad45("agent.ping") + " [u|1]" not in lines:
        raise Failure("agent.ping is not listed")
    if not any(line.startswith(pad45("my.user") + " ") for line in lines):
        raise Failure("the user parameter is not listed")
    # Aliases come after every metric.
    if lines[-2] != pad45("my.ping") + " [u|1]" or lines[-1] != "":
        raise Failure("the alias is not the last line")


def agent_command(args, extra):
    return command(args.program, args.emulator, extra)


def write_config(work_dir, text, folder=""):
    """Writes the configuration file; its path relative to work_dir."""
    if folder:
        os.makedirs(os.path.join(work_dir, folder), exist_ok=True)
    relative = os.path.join(folder, "agent.conf") if folder else "agent.conf"
    write_file(os.path.join(work_dir, relative), text)
    return relative


def run_one_shot(args, name):
    conf, extra, exit_status, stderr_lines, stdout = ONE_SHOT[name]
    conf_path = write_config(args.work_dir, conf, CONFIG_DIR.get(name, ""))
    write_file(os.path.join(args.work_dir, NON_ASCII_FILE), "present\n")
    proc = subprocess.run(agent_command(args, ["-c", conf_path] + extra), cwd=args.work_dir,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_DEADLINE)
    out = strip_cr(proc.stdout)
    err = proc.stderr.decode("utf-8", "replace")
    if args.emulator:
        # The emulator's own notes (a volume it cannot read) are not the
        # program's output.
        err = "".join(line for line in err.splitlines(True) if not line.startswith("wine: "))
    problems = []

    if proc.returncode != exit_status:
        problems.append("exit status %d, expected %d" % (proc.returncode, exit_status))
    try:
        actual = prefixed_stderr(err)
        if actual != stderr_lines:
            problems.append("standard error differs:\n  expected %r\n  actual   %r" % (stderr_lines, actual))
    except Failure as e:
        problems.append(str(e))
    try:
        if callable(stdout):
            stdout(out)
        elif stdout is not None and out != stdout:
            problems.append("standard output differs:\n  expected %r\n  actual   %r" % (stdout, out))
    except Failure as e:
        problems.append("standard output: %s\n%s" % (e, out))

    if problems:
        raise Failure("\n".join(problems) + "\n--- stdout:\n" + out + "--- stderr:\n" + strip_cr(err))


def stop_and_collect(proc, reader, sig):
    status = stop(proc, STOP_DEADLINE, sig)
    if status is None:
        raise Failure("the agent did not stop within %d seconds of the signal:\n%s" %
                      (STOP_DEADLINE, reader.finish()))
    return status, reader.finish()


def run_conf(port):
    # The active servers are loopback ports where nothing answers.
    return CONSOLE + "ListenIP=127.0.0.1\nListenPort=%d\nServerActive=127.0.0.1:%d,[::1]:%d\n" % (
        port, free_port(40000, 60000), free_port(40000, 60000))


THREAD_LINES = {"agent #1 started [collector]", "agent #2 started [listener #1]", "agent #3 started [listener #2]",
                "agent #4 started [listener #3]", "agent #5 started [active checks #1]",
                "agent #6 started [active checks #2]"}


def check_run_output(out, status):
    problems = []
    if status != 0:
        problems.append("exit status %d, expected 0" % status)

    banner = "Starting Orvane Agent [test]. " + VERSION_LINE + "\nPress Ctrl+C to exit.\n\n"
    if not out.startswith(banner):
        problems.append("no start banner on standard output")

    body = out[len(banner):] if out.startswith(banner) else out
    for line in body.split("\n")[:-1]:
        if not LOG_HEADER.match(line):
            problems.append("not a log line: %r" % line)

    messages = log_messages(out)
    head = ["Starting Orvane Agent [test]. " + VERSION_LINE, "**** Enabled features ****",
            "IPv6 support:          YES", "TLS support:           YES", "**************************",
            "using configuration file: agent.conf", "agent #0 started [main process]"]
    if messages[:len(head)] != head:
        problems.append("start lines differ: %r" % messages[:len(head)])
    # The threads log concurrently, so their lines come in any order, and a
    # thread may still be logging its start while the stop is under way.
    # Lines of the threads' own work may come between.
    rest = messages[len(head):]
    threads = [line for line in rest if line in THREAD_LINES]
    if sorted(threads) != sorted(THREAD_LINES):
        problems.append("thread lines differ: %r" % threads)
    if rest.count("Got signal. Exiting ...") != 1 or rest[-1:] != [STOPPED] or \
            rest.index("Got signal. Exiting ...") > rest.index(STOPPED):
        problems.append("stop lines differ: %r" % rest)
    if messages.count(STOPPED) != 1:
        problems.append("the stop banner is logged %d times" % messages.count(STOPPED))
    if problems:
        raise Failure("\n".join(problems) + "\n--- output:\n" + out)


def run_and_stop(args, sig):
    def attempt(port):
        write_config(args.work_dir, run_conf(port))
        proc, reader = start(agent_command(args, ["-c", "agent.conf", "-f"]), args.work_dir)

        def started(text):
            return all(line + "\n" in text for line in THREAD_LINES)

        if reader.wait_for(lambda text: started(text) or port_taken(text) or proc.poll() is not None,
                           START_DEADLINE) and started(reader.text):
            return proc, reader
        kill(proc)
        out = reader.finish()
        if port_taken(out):
            return None
        raise Failure("the agent did not start:\n" + out)

    _, (proc, reader) = start_on_free_port(attempt)
    status, out = stop_and_collect(proc, reader, sig)
    check_run_output(out, status)


def run_and_stop_file_log(args):
    """The same with the log in a file: standard output has only the banner."""
    log = os.path.join(args.work_dir, "agent.log")

    def log_text():
        return read_text(log)

    def started():
        return all(line + "\n" in log_text() for line in THREAD_LINES)

    def attempt(port):
        if os.path.exists(log):
            os.remove(log)
        write_config(args.work_dir, run_conf(port).replace("LogType=console\n", "LogType=file\nLogFile=agent.log\n"))
        proc, reader = start(agent_command(args, ["-c", "agent.conf", "-f"]), args.work_dir)
        # Nothing signals a line written to the log file: look at the file
        # until the line is there or the deadline has passed.
        poll_until(lambda: started() or proc.poll() is not None, START_DEADLINE)
        if started():
            return proc, reader
        kill(proc)
        out = reader.finish()
        if port_taken(log_text()):
            return None
        raise Failure("the agent did not start:\n" + log_text() + out)

    _, (proc, reader) = start_on_free_port(attempt)

    status, out = stop_and_collect(proc, reader, signal.SIGTERM)
    check_run_output("Starting Orvane Agent [test]. " + VERSION_LINE + "\nPress Ctrl+C to exit.\n\n" + log_text(),
                     status)
    if out != "Starting Orvane Agent [test]. " + VERSION_LINE + "\nPress Ctrl+C to exit.\n\n":
        raise Failure("standard output holds more than the banner:\n" + out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("case")
    args = parser.parse_args()
    args.emulator = emulator_for(args.program, args.emulator)

    fresh_dir(args.work_dir)

    try:
        if args.case in ONE_SHOT:
            run_one_shot(args, args.case)
        elif args.case == "run_stop_int":
            run_and_stop(args, signal.SIGINT)
        elif args.case == "run_stop_file_log":
            run_and_stop_file_log(args)
        else:
            print("unknown case %s" % args.case)
            return 2
    except Failure as e:
        print("FAILED: %s\n%s" % (args.case, e))
        return 1
    except subprocess.TimeoutExpired as e:
        print("FAILED: %s: the program did not end: %s" % (args.case, e))
        return 1

    return 0


if __name__ == "__main__":
    sys.exit(main())
