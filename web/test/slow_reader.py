"""A player who never reads, for kep-web's hostile-client test.

Opens a WebSocket to kep-web on loopback with a small receive buffer (which
node cannot set), starts a game, goes to episode 1's first page, then asks
for COUNT full redraws (the page laid out at two widths in turn) without
ever reading a byte. Prints "sent" and waits until its standard input
closes.

    python3 slow_reader.py PORT ORIGIN COUNT
"""
import base64
import os
import socket
import sys
import time


def frame(text):
    payload = text.encode("latin-1")
    mask = os.urandom(4)
    head = bytes([0x81, 0x80 | len(payload)])  # payloads here are short
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def main():
    port, origin, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect(("127.0.0.1", port))
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall((f"GET /play HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
               "Upgrade: websocket\r\nConnection: Upgrade\r\n"
               f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
               f"Origin: {origin}\r\n\r\n").encode())
    head = b""
    while b"\r\n\r\n" not in head:
        head += s.recv(1)
    assert head.startswith(b"HTTP/1.1 101"), head
    s.sendall(frame("r80 40"))
    for keys in ["\r", "1\r", "1\r"]:
        time.sleep(0.5)
        s.sendall(frame("k" + keys))
    time.sleep(0.5)
    for i in range(count):
        s.sendall(frame("r80 40" if i % 2 else "r60 40"))
        time.sleep(0.025)
    print("sent", flush=True)
    sys.stdin.read()
    s.close()


main()
