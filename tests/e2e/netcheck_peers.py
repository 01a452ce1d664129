"""Fake network services for the network and service check tests, written on
Python's own sockets and struct module, independently of the product: a TCP
server that runs one scripted conversation per connection, an NTP responder
and a DNS responder over UDP and TCP. Every peer records what it received and
stops when the test ends."""

import socket
import struct
import threading
import time

from ports import accept, listener

IO_DEADLINE = 30


class Peer:
    """A fake service used in a with block: close() stops it at the end."""

    def close(self):
        raise NotImplementedError

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class TcpPeer(Peer):
    """Listens on 127.0.0.1 (an ephemeral port); every connection runs
    script(conn, peer) in a thread of its own. What each connection sent is
    kept in received, in the order the connections came."""

    def __init__(self, script, backlog=16):
        self.script = script
        self.sock = listener(backlog=backlog)
        self.port = self.sock.getsockname()[1]
        self.received = []
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            conn = accept(self.sock, self.stopping.is_set)
            if conn is None:
                return
            conn.settimeout(IO_DEADLINE)
            threading.Thread(target=self._run, args=(conn,), daemon=True).start()

    def _run(self, conn):
        with self.lock:
            index = len(self.received)
            self.received.append(b"")
        record = Recorder(self, index)
        try:
            self.script(conn, record)
        except OSError:
            pass
        finally:
            conn.close()

    def close(self):
        self.stopping.set()
        self.sock.close()
        self.thread.join(timeout=5)


class Recorder:
    """Reads from a connection and keeps what came in the peer's record."""

    def __init__(self, peer, index):
        self.peer = peer
        self.index = index

    def add(self, data):
        with self.peer.lock:
            self.peer.received[self.index] += data

    def read_some(self, conn):
        try:
            data = conn.recv(65536)
        except (socket.timeout, ConnectionResetError):
            return b""
        self.add(data)
        return data

    def read_until_close(self, conn):
        while True:
            if not self.read_some(conn):
                return

    def read_until(self, conn, marker):
        data = b""
        while marker not in data:
            chunk = self.read_some(conn)
            if not chunk:
                break
            data += chunk
        return data

    @property
    def stopping(self):
        return self.peer.stopping


def greeting(*lines, delay=0.0, then_read=True):
    """A service that sends lines (after delay seconds), then reads what the
    client says until it closes."""
    def script(conn, rec):
        if delay:
            time.sleep(delay)
        for line in lines:
            conn.sendall(line)
        if then_read:
            rec.read_until_close(conn)
    return script


def silent(conn, rec):
    """Accepts and never says anything."""
    rec.read_until_close(conn)


def trickle(piece, every=0.2, limit=30.0):
    """Sends piece every few tenths of a second until the client goes (or
    limit seconds pass): a peer that would hold a check for ever."""
    def script(conn, rec):
        end = time.monotonic() + limit
        conn.settimeout(every)
        while time.monotonic() < end and not rec.stopping.is_set():
            try:
                conn.sendall(piece)
            except OSError:
                return
            try:
                data = conn.recv(65536)
                if not data:
                    return
                rec.add(data)
            except socket.timeout:
                pass
            except OSError:
                return
    return script


def serve_datagrams(sock, stopping, handle):
    """Answers every datagram with handle(data) (None: no answer) until
    stopping is set; sock has a short time-out so that the loop sees it."""
    while not stopping.is_set():
        try:
            data, addr = sock.recvfrom(65536)
        except socket.timeout:
            continue
        except OSError:
            return
        reply = handle(data)
        if reply is not None:
            sock.sendto(reply, addr)


# ---------------------------------------------------------------- NTP

NTP_EPOCH = 2208988800


def ntp_packet(first_byte=0x1C, stratum=2, originate=None, transmit=None, size=48):
    """A server packet (by default version 3, mode 4, stratum 2)."""
    if transmit is None:
        now = time.time() + NTP_EPOCH
        transmit = struct.pack(">II", int(now), int((now % 1) * 2 ** 32))
    body = struct.pack(">BBbb", first_byte, stratum, 6, -20) + b"\0" * 20 + (originate or b"\0" * 8) + \
        b"\0" * 8 + transmit
    return (body + b"\0" * max(0, size - 48))[:size]


class NtpPeer(Peer):
    """Answers each request with answer(request); requests are kept."""

    def __init__(self, answer):
        self.answer = answer
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.requests = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        def handle(data):
            self.requests.append(data)
            return self.answer(data)
        serve_datagrams(self.sock, self.stopping, handle)

    def close(self):
        self.stopping.set()
        self.thread.join(timeout=5)
        self.sock.close()


# ---------------------------------------------------------------- DNS

def dns_name(name):
    out = b""
    for label in name.split(".") if name else []:
        out += bytes([len(label)]) + label.encode()
    return out + b"\0"


def dns_rr(owner, rtype, rdata, ttl=300):
    """owner: wire bytes of the owner name (a name or a pointer)."""
    return owner + struct.pack(">HHIH", rtype, 1, ttl, len(rdata)) + rdata


QUESTION_NAME = b"\xc0\x0c"  # a pointer to the name of the question


def parse_question(msg):
    """(id, flags, qname text, qtype, end of question)."""
    qid, flags = struct.unpack(">HH", msg[:4])
    pos = 12
    labels = []
    while msg[pos]:
        n = msg[pos]
        labels.append(msg[pos + 1:pos + 1 + n].decode())
        pos += 1 + n
    pos += 1
    qtype, = struct.unpack(">H", msg[pos:pos + 2])
    return qid, flags, ".".join(labels), qtype, pos + 4


def dns_reply(query, answers, rcode=0, truncated=False, raw_answer=None, count=None):
    """The reply to query: the question copied, then the answer records."""
    qid, flags, _, _, end = parse_question(query)
    body = raw_answer if raw_answer is not None else b"".join(answers)
    n = count if count is not None else len(answers)
    reply_flags = 0x8180 | rcode | (0x0200 if truncated else 0) | (flags & 0x0100)
    return struct.pack(">HHHHHH", qid, reply_flags, 1, n, 0, 0) + query[12:end] + body


class DnsPeer(Peer):
    """A DNS server on ip:53 over UDP and TCP; answer(query, over_tcp) gives
    the reply bytes (None: no reply). Queries are kept as (name, type,
    over_tcp)."""

    def __init__(self, ip, answer):
        self.answer = answer
        self.queries = []
        self.stopping = threading.Event()
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp.bind((ip, 53))
        self.udp.settimeout(0.2)
        self.tcp = listener(53, ip, backlog=16)
        self.threads = [threading.Thread(target=self._serve_udp, daemon=True),
                        threading.Thread(target=self._serve_tcp, daemon=True)]
        for t in self.threads:
            t.start()

    def _note(self, query, over_tcp):
        _, _, name, qtype, _ = parse_question(query)
        self.queries.append((name, qtype, over_tcp))

    def _serve_udp(self):
        def handle(query):
            self._note(query, False)
            return self.answer(query, False)
        serve_datagrams(self.udp, self.stopping, handle)

    def _serve_tcp(self):
        while True:
            conn = accept(self.tcp, self.stopping.is_set)
            if conn is None:
                return
            threading.Thread(target=self._tcp_conn, args=(conn,), daemon=True).start()

    def _tcp_conn(self, conn):
        conn.settimeout(IO_DEADLINE)
        try:
            while True:
                head = conn.recv(2, socket.MSG_WAITALL)
                if len(head) < 2:
                    return
                size, = struct.unpack(">H", head)
                query = conn.recv(size, socket.MSG_WAITALL)
                self._note(query, True)
                reply = self.answer(query, True)
                if reply is None:
                    return
                conn.sendall(struct.pack(">H", len(reply)) + reply)
        except OSError:
            pass
        finally:
            conn.close()

    def close(self):
        self.stopping.set()
        for t in self.threads:
            t.join(timeout=5)
        self.udp.close()
        self.tcp.close()

