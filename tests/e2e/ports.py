"""Loopback ports for the end-to-end tests: one to listen on, one where
nothing listens, and whether anything listens on one; and the listening
socket of a fake peer with its accept loop.

A port that is free when a test picks it can be taken by another program
before the program under test binds it. So no test counts on that: fakes
bind port 0 (listener()) and hand the port the system gave on, and a
program under test that is told a port is started again on another one when
it says that the port was taken (start_on_free_port())."""

import os
import random
import re
import socket

from expect import Failure


def port_is_free(port, lingering_ok=False):
    """True when a socket can be bound to the loopback port now. With
    lingering_ok, connections that a program closed and that linger on the
    port do not count: only a socket that is still bound there does."""
    s = socket.socket()
    if lingering_ok:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False
    finally:
        s.close()


def listening(port, pid=None):
    """True when a socket listens on the port, over IPv4 or IPv6 (seen without
    connecting to it); with pid, only a socket of that process counts, not
    one of another program that took the port."""
    suffix = ":%04X" % port
    owned = None if pid is None else process_sockets(pid)
    for name in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(name) as f:
                for line in f.read().splitlines()[1:]:
                    fields = line.split()
                    if fields[1].endswith(suffix) and fields[3] == "0A" and (owned is None or fields[9] in owned):
                        return True
        except OSError:
            pass
    return False


def process_sockets(pid):
    """The inode numbers of the sockets that process pid holds open."""
    inodes = set()
    folder = "/proc/%d/fd" % pid
    try:
        names = os.listdir(folder)
    except OSError:
        return inodes
    for name in names:
        try:
            target = os.readlink(os.path.join(folder, name))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    return inodes


def free_port(low=20000, high=32767):
    """A loopback port from low to high that nothing is bound to or listens
    on right now. The default range lies below the system's ephemeral ports,
    where the agent's ListenPort must be."""
    for port in random.sample(range(low, high + 1), min(200, high - low + 1)):
        if port_is_free(port) and not listening(port):
            return port
    raise Failure("no free port from %d to %d" % (low, high))


# What the agent logs when the port it was to listen on was taken by the
# time it bound it: every address of ListenIP in use, or a bind that failed
# with the system's text for "address in use" (or Windows' own).
PORT_TAKEN = re.compile(r"listener failed: (orv_tcp_listen\(\) fatal error: unable to serve on any address|"
                        r"bind\(\) for \[\[[^\]]*\]:\d+\] failed: [^\n]*(in use|usage of each socket address))",
                        re.IGNORECASE)


def port_taken(log):
    """True when the agent's log says that its listening port was taken."""
    return PORT_TAKEN.search(log) is not None


def start_on_free_port(start, attempts=5, low=20000, high=32767, first=None):
    """Starts a program under test that listens on the port it is given.
    start(port) starts it and returns what it started, or None when the
    program said that the port was taken (port_taken()) and ended; then it is
    started again on another free port. Every other failure is start()'s to
    raise. first is the port to try first, when the program was set up with
    one already. Returns (port, what start returned)."""
    for attempt in range(attempts):
        port = first if attempt == 0 and first is not None else free_port(low, high)
        started = start(port)
        if started is not None:
            return port, started
        print("port %d was taken before the program bound it; starting it on another port" % port)
    raise Failure("the port was taken %d times in a row" % attempts)


def listener(port=0, host="127.0.0.1", family=socket.AF_INET, backlog=64, timeout=0.2):
    """A socket listening on host:port (one the system picks when port is 0);
    accept() on it gives up after timeout seconds, so that an accept loop
    sees when it is to stop."""
    s = socket.socket(family, socket.SOCK_STREAM)
    try:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((host, port))
        s.listen(backlog)
        s.settimeout(timeout)
    except OSError:
        s.close()
        raise
    return s


def accept(sock, stopping):
    """The next connection to the listener sock, or None once stopping()
    holds or the listener is closed."""
    while not stopping():
        try:
            return sock.accept()[0]
        except socket.timeout:
            continue
        except OSError:
            return None
    return None


def closed_port():
    """A loopback port that nothing listens on: one the system just gave out
    and took back."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port
