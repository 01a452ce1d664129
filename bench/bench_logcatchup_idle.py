#!/usr/bin/env python3
"""CPU use of the agent while the log file it follows stays idle.

    bench_logcatchup_idle.py --agent <orvane_duvure> --e2e-dir <tests/e2e> --work-dir <dir>
                             --log <file> --pattern <regexp> [--maxlines 1000] [--idle-seconds 10]

The built agent gets one log[<file>,<pattern>,,<maxlines>] item with an
update interval of 1 s from the fake active server of the end-to-end tests.
The last line of the file must match the pattern: once the agent has
uploaded a value whose lastlogsize is the file's size, it has read the whole
file. Then nothing is written any more, and the agent's user and system time
(utime + stime of /proc/<pid>/stat, in clock ticks; and the on-CPU time of
all its threads from /proc/<pid>/task/*/schedstat, in nanoseconds) is taken
before and after the idle period. Prints the time to catch up and the CPU
use as a percentage of one core. The agent and the server are stopped at the
end, whatever happens.
"""

import argparse
import os
import subprocess
import sys
import time

CATCH_UP_DEADLINE = 120
STOP_DEADLINE = 30
HOST = "bench-idle"


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        # the fields after the command name, which is in parentheses
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def cpu_ns(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:  # a thread that ended meanwhile
            pass
    return total


def last_position(server):
    position = 0
    for request in server.uploads():
        for value in request.json.get("data", []):
            position = max(position, int(value.get("lastlogsize", 0)))
    return position


def values_received(server):
    return sum(len(r.json.get("data", [])) for r in server.uploads())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--agent", required=True)
    parser.add_argument("--e2e-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--pattern", required=True)
    parser.add_argument("--maxlines", type=int, default=1000)
    parser.add_argument("--idle-seconds", type=float, default=10)
    args = parser.parse_args()

    sys.path.insert(0, args.e2e_dir)
    import active_fake_server as fake
    import programs

    size = os.path.getsize(args.log)
    key = 'log["%s","%s",,%d]' % (args.log, args.pattern, args.maxlines)
    server = fake.ActiveServer(fake.list_answer([fake.item(key, delay=1)]))
    agent = None
    try:
        conf = ("Hostname=%s\nStartAgents=0\nServerActive=127.0.0.1:%d\nRefreshActiveChecks=60\nBufferSend=1\n"
                "LogType=file\nLogFile=%s\nDebugLevel=3\n"
                % (HOST, server.port, os.path.join(args.work_dir, "agent.log")))
        conf_path = os.path.join(args.work_dir, "agent.conf")
        with open(conf_path, "w", encoding="utf-8", newline="\n") as f:
            f.write(conf)

        start = time.monotonic()
        agent = subprocess.Popen([args.agent, "-c", conf_path, "-f"], cwd=args.work_dir,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        # nothing signals the upload to us: poll the server's record
        if not server.wait_for(lambda s: last_position(s) >= size or agent.poll() is not None, CATCH_UP_DEADLINE):
            print("ERROR: the agent did not reach the end of the file within %d s" % CATCH_UP_DEADLINE)
            return 1
        if agent.poll() is not None:
            print("ERROR: the agent ended with status %d" % agent.returncode)
            return 1
        caught_up = time.monotonic() - start

        ticks0, ns0, t0 = cpu_ticks(agent.pid), cpu_ns(agent.pid), time.monotonic()
        time.sleep(args.idle_seconds)  # the measured period itself, not a wait for an event
        ticks1, ns1, t1 = cpu_ticks(agent.pid), cpu_ns(agent.pid), time.monotonic()

        if agent.poll() is not None:
            print("ERROR: the agent ended during the idle period with status %d" % agent.returncode)
            return 1

        wall = t1 - t0
        tick = os.sysconf("SC_CLK_TCK")
        print("agent: %d values uploaded, end of the %.1f MB file reached %.1f s after its start"
              % (values_received(server), size / 1e6, caught_up))
        print("agent idle for %.1f s: utime+stime %d ticks (%.2f%% of one core), on-CPU %.1f ms (%.3f%% of one core)"
              % (wall, ticks1 - ticks0, 100.0 * (ticks1 - ticks0) / tick / wall, (ns1 - ns0) / 1e6,
                 100.0 * (ns1 - ns0) / 1e9 / wall))
        return 0
    finally:
        if agent is not None:
            programs.stop(agent, STOP_DEADLINE)
        server.stop()


if __name__ == "__main__":
    sys.exit(main())
