"""The product's framing on Python's own sockets and struct module, for the
fake peers of the end-to-end tests: "ORVD", version byte 1, the body length
as 8 bytes little-endian, the body."""

import struct

HEADER = b"ORVD\x01"
HEADER_SIZE = 13


def frame(body):
    if isinstance(body, str):
        body = body.encode()
    return HEADER + struct.pack("<Q", len(body)) + body


def body_length(header):
    """The body length a complete header gives."""
    return struct.unpack("<Q", header[5:HEADER_SIZE])[0]


def recv_exact(conn, size):
    """Up to size bytes: fewer only when the peer closed first."""
    data = bytearray()
    while len(data) < size:
        chunk = conn.recv(min(size - len(data), 1 << 20))
        if not chunk:
            break
        data += chunk
    return bytes(data)
