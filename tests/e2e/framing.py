"""The product's framing on Python's own sockets and struct module, for the
fake peers of the end-to-end tests: "ORVD", version byte 1, the body length
as 8 bytes little-endian, the body. And the raw peer that asks the agent
over loopback: connect, send, read until the agent closes."""

import socket
import struct

HEADER = b"ORVD\x01"
HEADER_SIZE = 13

# Every blocking step of a raw peer ends after this many seconds.
IO_DEADLINE = 30


def header(length):
    """The header of a body of length bytes."""
    return HEADER + struct.pack("<Q", length)


def frame(body):
    if isinstance(body, str):
        body = body.encode()
    return header(len(body)) + body


def body_length(header_bytes):
    """The body length a complete header gives."""
    return struct.unpack("<Q", header_bytes[5:HEADER_SIZE])[0]


def recv_exact(conn, size):
    """Up to size bytes: fewer only when the peer closed first."""
    data = bytearray()
    while len(data) < size:
        chunk = conn.recv(min(size - len(data), 1 << 20))
        if not chunk:
            break
        data += chunk
    return bytes(data)


def recv_frame(conn):
    """One framed message from conn: (header, body); (b"", b"") when the peer
    closed before sending a byte. A header that is not the product's, or a
    body cut short, is an AssertionError."""
    head = recv_exact(conn, HEADER_SIZE)
    if not head:
        return b"", b""
    if len(head) != HEADER_SIZE or head[:5] != HEADER:
        raise AssertionError("bad header %r" % head)
    length = body_length(head)
    body = recv_exact(conn, length)
    if len(body) != length:
        raise AssertionError("body of %d bytes, header says %d" % (len(body), length))
    return head, body


def read_until_close(conn):
    """Everything the peer sends until it closes; a reset ends it as well."""
    data = b""
    while True:
        try:
            chunk = conn.recv(65536)
        except ConnectionResetError:
            return data
        if not chunk:
            return data
        data += chunk


def connect(port, source=None):
    """A connection to 127.0.0.1:port from the loopback address source (any
    when None), without delay on small writes."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        s.settimeout(IO_DEADLINE)
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if source:
            s.bind((source, 0))
        s.connect(("127.0.0.1", port))
    except OSError:
        s.close()
        raise
    return s


def ask(port, data, source=None):
    """Sends data to 127.0.0.1:port and returns all that comes back."""
    with connect(port, source) as s:
        s.sendall(data)
        return read_until_close(s)
