#!/usr/bin/env python3
"""Refused connections per second: the agent against a bare loopback server.

    bench_refusal_flood.py --agent <orvane_duvure> --e2e-dir <tests/e2e> --work-dir <dir>
                           [--seconds 3] [--goal 0.25]

The agent (one listener, Server=127.0.0.2) is flooded from 127.0.0.1 for the
given time: connect, wait for the agent to close, close. The reference is
the same flood against a minimal server in this process that accepts and
closes each connection at once. Prints both rates, the agent's ratio to the
reference and PASS when it reaches the goal (refusing a peer should cost the
listener little more than the accept itself), MISS otherwise; and the slowest
answer to agent.ping from the allowed address during the agent's flood.
"""

import argparse
import os
import socket
import sys
import threading
import time

ALLOWED = "127.0.0.2"
REFUSED = "127.0.0.1"


def flood(port, seconds):
    """Connections per second from REFUSED that the server closed."""
    end = time.monotonic() + seconds
    count = 0
    start = time.monotonic()
    while time.monotonic() < end:
        s = socket.socket()
        s.settimeout(10)
        s.bind((REFUSED, 0))
        s.connect(("127.0.0.1", port))
        try:
            while s.recv(65536):
                pass
        except ConnectionResetError:
            pass
        s.close()
        count += 1
    return count / (time.monotonic() - start)


def reference_rate(seconds):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(64)
    stopping = threading.Event()

    def serve():
        server.settimeout(0.2)
        while not stopping.is_set():
            try:
                server.accept()[0].close()
            except socket.timeout:
                continue

    thread = threading.Thread(target=serve)
    thread.start()
    try:
        return flood(server.getsockname()[1], seconds)
    finally:
        stopping.set()
        thread.join()
        server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--agent", required=True)
    parser.add_argument("--e2e-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--goal", type=float, default=0.25)
    args = parser.parse_args()
    sys.path.insert(0, os.path.abspath(args.e2e_dir))
    import framing
    from ports import port_taken, start_on_free_port
    from programs import STOP_DEADLINE, command, fresh_dir, kill, start, stop, write_file  # noqa: E402

    fresh_dir(args.work_dir)
    reference = reference_rate(args.seconds)

    def start_agent(port):
        write_file(os.path.join(args.work_dir, "agent.conf"),
                   "Hostname=bench\nServer=%s\nLogType=console\nListenIP=127.0.0.1\nListenPort=%d\n"
                   "StartAgents=1\n" % (ALLOWED, port))
        proc, reader = start(command(os.path.abspath(args.agent), [], ["-c", "agent.conf", "-f"]), args.work_dir)
        reader.wait_for(lambda text: "started [listener #1]" in text or proc.poll() is not None, 60)
        if "started [listener #1]" in reader.text:
            return proc, reader
        kill(proc)
        if port_taken(reader.finish()):
            return None
        raise SystemExit("the agent did not start:\n" + reader.text)

    port, (proc, reader) = start_on_free_port(start_agent)
    slowest = [0.0]
    flooding = threading.Event()
    flooding.set()

    def ping():
        while flooding.is_set():
            t = time.monotonic()
            answer = framing.ask(port, framing.frame(b"agent.ping"), ALLOWED)
            slowest[0] = max(slowest[0], time.monotonic() - t)
            if answer != framing.frame(b"1"):
                raise SystemExit("agent.ping was not answered during the flood")

    pinger = threading.Thread(target=ping)
    try:
        pinger.start()
        rate = flood(port, args.seconds)
    finally:
        flooding.clear()
        pinger.join()
        stop(proc, STOP_DEADLINE)
        reader.finish()

    ratio = rate / reference if reference else 0.0
    print("reference accept-and-close: %.0f connections/s" % reference)
    print("agent refusals:             %.0f connections/s" % rate)
    print("slowest agent.ping during the flood: %.3f s" % slowest[0])
    print("ratio %.2f (goal %.2f): %s" % (ratio, args.goal, "PASS" if ratio >= args.goal else "MISS"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
