#!/usr/bin/env python3
"""Windows system, service and WMI items of the Windows agent under Wine,
each compared with a fact that this script finds out on its own: the host's
memory in /proc/meminfo, the interfaces and counters in /proc/net/dev, a TCP
port it listens on itself, a service it creates and deletes in the prefix
with Wine's own sc.exe, and the Caption that Wine's own wmic.exe reports.

    winitems_e2e.py --program <orvane_duvure.exe> --emulator <cmd|arg|...>
                    --work-dir <dir> --case <name>

The agent answers through its test option (-t <key>), which prints the key
and the value in the form " [u|...]", " [d|...]", " [s|...]", " [t|...]" or
" [m|ORV_NOTSUPPORTED] [reason]".
"""

import json
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import time

from expect import Failure, check
from framing import HEADER, HEADER_SIZE, IO_DEADLINE, ask, body_length, frame
from ports import port_taken, start_on_free_port
from programs import case_arguments, cases_of, start, stop, write_file

RUN_TIMEOUT = 120
START_DEADLINE = 90
ANSWER = re.compile(r" \[([udstm])\|(.*)\]$", re.S)


class Context:
    def __init__(self, program, emulator, work_dir):
        self.program = program
        self.emulator = emulator
        self.work_dir = work_dir
        self.config = os.path.join(work_dir, "agent.conf")
        with open(self.config, "w") as f:
            f.write("LogType=console\n")
        self.agent = None

    def run(self, *args):
        p = subprocess.run(self.emulator + list(args), cwd=self.work_dir, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=RUN_TIMEOUT)
        self.last_stderr = p.stderr.decode("utf-8", "replace")
        out = p.stdout
        # Wine's own tools write UTF-16 with a byte-order mark into a pipe.
        text = out[2:].decode("utf-16-le") if out.startswith(b"\xff\xfe") else out.decode("utf-8", "replace")
        return p.returncode, text.replace("\r\n", "\n")

    def item(self, key):
        """(kind, value) of one item; kind "m" with the reason on failure."""
        if self.agent is not None:
            return self.agent.ask(key)
        rc, out = self.run(self.program, "-c", self.config, "-t", key)
        check(rc == 0, "agent -t %s exited with %d: %r %r" % (key, rc, out, self.last_stderr))
        line = out.rstrip("\n")
        check(line.startswith(key), "answer for %s: %r" % (key, line))
        rest = line[len(key):].lstrip(" ")
        if rest.startswith("[m|ORV_NOTSUPPORTED]"):
            return "m", rest[len("[m|ORV_NOTSUPPORTED] ["):-1]
        m = ANSWER.search(" " + rest)
        check(m is not None, "answer for %s: %r" % (key, line))
        return m.group(1), m.group(2)

    def value(self, key, kind):
        got_kind, value = self.item(key)
        check(got_kind == kind or (got_kind == "wire" and kind != "m"), "%s answered %s %r, expected kind %s" % (key, got_kind, value, kind))
        return value


class RunningAgent:
    """The agent in the foreground on a free loopback port, asked over TCP
    with frames built here byte by byte; stopped with SIGINT."""

    def __init__(self, ctx):
        self.ctx = ctx
        self.port, _ = start_on_free_port(self._start)

    def _start(self, port):
        conf = write_file(os.path.join(self.ctx.work_dir, "running.conf"),
                          "Hostname=test\nServer=127.0.0.1\nLogType=console\nListenIP=127.0.0.1\nListenPort=%d\n"
                          "StartAgents=1\nTimeout=10\n" % port)
        self.proc, self.reader = start(self.ctx.emulator + [self.ctx.program, "-c", conf, "-f"], self.ctx.work_dir)
        if self.reader.wait_for(lambda text: "started [listener #1]" in text or port_taken(text), START_DEADLINE) \
                and "started [listener #1]" in self.reader.text:
            return self
        self.stop()
        if port_taken(self.reader.text):
            return None
        raise Failure("the agent did not start: %r" % self.reader.text)

    def ask(self, key):
        data = ask(self.port, frame(key))
        check(data[:5] == HEADER and len(data) >= HEADER_SIZE, "answer for %s: %r" % (key, data))
        body = data[HEADER_SIZE:HEADER_SIZE + body_length(data)]
        if body.startswith(b"ORV_NOTSUPPORTED\0"):
            return "m", body[len(b"ORV_NOTSUPPORTED\0"):].decode("utf-8")
        # Over the wire every value is text; the kind is the caller's guess.
        return "wire", body.decode("utf-8")

    def stop(self):
        stop(self.proc, IO_DEADLINE)


def proc_net_dev():
    counters = {}
    with open("/proc/net/dev") as f:
        for line in f.readlines()[2:]:
            name, data = line.split(":", 1)
            fields = data.split()
            counters[name.strip()] = (int(fields[0]), int(fields[8]))
    return counters


def case_memory(ctx):
    with open("/proc/meminfo") as f:
        total = int(re.search(r"^MemTotal:\s+(\d+) kB", f.read(), re.M).group(1)) * 1024
    answered = int(ctx.value("vm.memory.size[total]", "u"))
    # Wine reports the total in whole pages or megabytes.
    check(abs(answered - total) <= 4 * 1024 * 1024, "memory total %d, /proc/meminfo %d" % (answered, total))
    free = int(ctx.value("vm.memory.size[available]", "u"))
    check(0 < free <= answered, "available %d of %d" % (free, answered))
    pused = float(ctx.value("vm.memory.size[pused]", "d"))
    check(0.0 < pused < 100.0, "pused %f" % pused)
    check(ctx.item("vm.memory.size[bogus]") == ("m", "Invalid first parameter."), "bad mode")
    # The system cache size comes from a function that the program does not
    # import: the agent finds it where the system keeps it.
    cached = int(ctx.value("vm.memory.size[cached]", "u"))
    check(0 <= cached <= answered, "cached %d of %d" % (cached, answered))


def case_interfaces(ctx):
    before = proc_net_dev()
    discovery = json.loads(ctx.value("net.if.discovery", "s"))
    names = sorted(row["{#IFNAME}"] for row in discovery["data"])
    check(names == sorted(before), "interfaces %r, /proc/net/dev %r" % (names, sorted(before)))

    name = "lo" if "lo" in before else names[0]
    received = int(ctx.value("net.if.in[%s]" % name, "u"))
    sent = int(ctx.value("net.if.out[%s,bytes]" % name, "u"))
    after = proc_net_dev()
    # Counters only grow: what the agent read lies between the two readings.
    check(before[name][0] <= received <= after[name][0],
          "%s in %d not within %d..%d" % (name, received, before[name][0], after[name][0]))
    check(before[name][1] <= sent <= after[name][1],
          "%s out %d not within %d..%d" % (name, sent, before[name][1], after[name][1]))
    check(ctx.item("net.if.in[no such interface]") == ("m", "Cannot obtain network interface information."),
          "unknown interface")
    # The interface is looked for before the mode is read.
    for key in ("in", "out", "total"):
        check(ctx.item("net.if.%s[no such interface,bogus]" % key)
              == ("m", "Cannot obtain network interface information."), "unknown interface, bad mode: " + key)
        check(ctx.item("net.if.%s[%s,bogus]" % (key, name)) == ("m", "Invalid second parameter."),
              "known interface, bad mode: " + key)


def case_tcp_listen(ctx):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    try:
        check(ctx.value("net.tcp.listen[%d]" % port, "u") == "1", "port %d is listening" % port)
    finally:
        listener.close()
    check(ctx.value("net.tcp.listen[%d]" % port, "u") == "0", "port %d no longer listens" % port)
    check(ctx.item("net.tcp.listen[65536]") == ("m", "Invalid first parameter."), "port out of range")


def wait_for_state(ctx, name, code):
    """Waits until the agent answers this state code for the service."""
    deadline = time.monotonic() + IO_DEADLINE
    state = None
    while time.monotonic() < deadline:
        state = ctx.value("service_state[%s]" % name, "u")
        if state == code:
            return
    raise Failure("service %s stayed in state %s, expected %s" % (name, state, code))


def case_services(ctx):
    name = "orvtest%d" % random.randint(10000, 99999)
    display = "Orvane test service %s" % name
    # Wine's print spooler program runs as any own-process service.
    rc, out = ctx.run("sc", "create", name, "binPath=", "C:\\windows\\system32\\spoolsv.exe",
                      "DisplayName=", display, "start=", "demand")
    check(rc == 0, "sc create: %d %r" % (rc, out))
    # One agent process answers every question, as a server would ask.
    ctx.agent = RunningAgent(ctx)
    try:
        state = ctx.value("service_state[%s]" % name, "u")
        check(state == "6", "a new service is stopped: %s" % state)
        check(ctx.value("service.info[%s]" % name, "u") == "6", "service.info state")
        check(ctx.value("service.info[%s,displayname]" % name, "s") == display, "display name")
        check(ctx.value("service_state[\"%s\"]" % display, "u") == "6", "found by its display name")
        check(ctx.value("service.info[%s,startup]" % name, "u") == "2", "manual start")
        check(ctx.value("service.info[%s,path]" % name, "s").lower().endswith("spoolsv.exe"), "path")
        stopped = ctx.value("services[manual,stopped]", "s")
        check(name + "\n" in stopped, "services[manual,stopped] lists %s: %r" % (name, stopped))
        check(name + "\n" not in ctx.value("services[,running]", "s"), "services[,running] leaves it out")
        check(name + "\n" not in ctx.value("services[manual,stopped,%s]" % name, "s"), "excluded by name")
        discovery = json.loads(ctx.value("service.discovery", "s"))
        rows = [row for row in discovery["data"] if row["{#SERVICE.NAME}"] == name]
        check(len(rows) == 1, "service.discovery lists %s once" % name)
        check(rows[0]["{#SERVICE.DISPLAYNAME}"] == display and rows[0]["{#SERVICE.STATE}"] == 6
              and rows[0]["{#SERVICE.STARTUPNAME}"] == "manual", "discovery row %r" % rows[0])

        rc, out = ctx.run("sc", "start", name)
        check(rc == 0, "sc start: %d %r" % (rc, out))
        wait_for_state(ctx, name, "0")
        check(name + "\n" in ctx.value("services[manual,running]", "s"), "services[manual,running] lists it")
        check(name + "\n" not in ctx.value("services[,stopped]", "s"), "services[,stopped] leaves it out")
        check(name + "\n" in ctx.value("services[,started]", "s"), "services[,started] lists it")

        rc, out = ctx.run("sc", "stop", name)
        check(rc == 0, "sc stop: %d %r" % (rc, out))
        wait_for_state(ctx, name, "6")

        rc, out = ctx.run("sc", "delete", name)
        check(rc == 0, "sc delete: %d %r" % (rc, out))
        check(ctx.value("service_state[%s]" % name, "u") == "255", "a deleted service is not found")
        check(ctx.item("service.info[%s,path]" % name) == ("m", "Cannot find the specified service."),
              "path of a deleted service")
    finally:
        ctx.agent.stop()
        ctx.agent = None
        ctx.run("sc", "delete", name)  # a no-op unless a check above failed first


def case_facts(ctx):
    # Wine's Z: drive is the host's root folder.
    st = os.statvfs("/")
    total = int(ctx.value("vfs.fs.size[Z:\\,total]", "u"))
    check(total == st.f_blocks * st.f_frsize, "Z: total %d, statvfs %d" % (total, st.f_blocks * st.f_frsize))
    pfree = float(ctx.value("vfs.fs.size[Z:\\,pfree]", "d"))
    check(0.0 <= pfree <= 100.0, "Z: pfree %f" % pfree)
    check(ctx.item("vfs.fs.size[Z:\\,percent]") == ("m", "Invalid second parameter."), "bad mode")
    drives = json.loads(ctx.value("vfs.fs.discovery", "s"))["data"]
    check(any(d["{#FSNAME}"] == "Z:" and d["{#FSDRIVETYPE}"] == "fixed" for d in drives),
          "vfs.fs.discovery lists Z: as fixed: %r" % drives)

    before = int(time.time())
    now = int(ctx.value("system.localtime", "u"))
    after = int(time.time())
    check(before <= now <= after, "system.localtime %d not within %d..%d" % (now, before, after))
    check(re.fullmatch(r"\d{4}-\d\d-\d\d,\d\d:\d\d:\d\d\.\d{3},[+-]\d\d:\d\d",
                       ctx.value("system.localtime[local]", "s")) is not None, "local time format")
    check(ctx.value("system.sw.arch", "s") == "x64", "a 64-bit Wine")

    # The agent that answers is one of the processes it counts.
    check(int(ctx.value("proc.num[ORVANE_DUVURE.EXE]", "u")) >= 1, "proc.num counts the agent itself")
    check(float(ctx.value("proc_info[orvane_duvure.exe,wkset,max]", "d")) > 0, "the agent's working set")
    check(ctx.value("proc.num[no such process.exe]", "u") == "0", "no such process")


def case_wmi(ctx):
    rc, out = ctx.run("wmic", "os", "get", "Caption")
    check(rc == 0, "wmic: %d %r" % (rc, out))
    lines = [line.strip() for line in out.splitlines() if line.strip()]
    check(len(lines) >= 2 and lines[0] == "Caption", "wmic output %r" % out)
    caption = lines[1]
    answered = ctx.value("wmi.get[root\\cimv2,\"select Caption from Win32_OperatingSystem\"]", "t")
    check(answered == caption, "wmi.get Caption %r, wmic %r" % (answered, caption))
    uname = ctx.value("system.uname", "s")
    check(uname.startswith("Windows ") and caption in uname, "system.uname %r" % uname)
    # A uint64 property comes from WMI as its decimal text; the agent answers
    # it as the number, the same memory size that the memory items report.
    physical = int(ctx.value("wmi.get[root\\cimv2,\"select TotalPhysicalMemory from Win32_ComputerSystem\"]", "u"))
    total = int(ctx.value("vm.memory.size[total]", "u"))
    check(abs(physical - total) <= 4 * 1024 * 1024, "TotalPhysicalMemory %d, vm.memory.size %d" % (physical, total))
    check(ctx.item("wmi.get[root\\cimv2]") == ("m", "Invalid number of parameters."), "one parameter")


CASES = cases_of(globals())


def main():
    a = case_arguments(CASES)
    program = os.path.join(a.work_dir, "orvane_duvure.exe")
    shutil.copyfile(a.program, program)
    try:
        CASES[a.case](Context(program, a.emulator, a.work_dir))
    except Failure as e:
        print("FAIL: %s: %s" % (a.case, e))
        sys.exit(1)
    print("ok: " + a.case)


if __name__ == "__main__":
    main()
