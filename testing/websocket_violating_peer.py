#!/usr/bin/python3
"""A WebSocket server that breaks the protocol once and then keeps the connection open, for tests of
WebSocket clients (Python standard library only).

Start:  /usr/bin/python3 websocket_violating_peer.py [--cert FILE --key FILE]
  Listens on 127.0.0.1, a free port (TLS with the certificate when given); the first line on stdout
  is the port. Ends when its stdin reaches its end.

After the opening handshake it sends one frame chosen by the request's path, then reads whatever
the client sends (also past its TLS close_notify) and never closes the connection itself:
  /masked              a text frame masked as only clients may mask
  /bad-close-code      a close frame with code 999
  /close-reason-latin1 a close frame whose reason is not UTF-8
  /text-latin1         a text frame that is not UTF-8
  /reserved-bit        a text frame with RSV1 set, no extension having been agreed
  /opcode-3            a frame with the reserved opcode 3
  /long-ping           a ping of 200 bytes (control frames carry at most 125)
  /close               a proper close frame, code 1000 and reason "bye"
"""

import argparse
import base64
import hashlib
import socket
import ssl
import struct
import sys
import threading

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
HOLD = threading.Event()  # never set: connections stay open until the process ends


def frame(first_byte, payload, mask=None):
    length = len(payload)
    if length < 126:
        head = struct.pack("!BB", first_byte, length | (0x80 if mask else 0))
    else:
        head = struct.pack("!BBH", first_byte, 126 | (0x80 if mask else 0), length)
    if mask:
        payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        head += mask
    return head + payload


FRAMES = {
    "/masked": frame(0x81, b"hello", mask=b"\x01\x02\x03\x04"),
    "/bad-close-code": frame(0x88, struct.pack("!H", 999)),
    "/close-reason-latin1": frame(0x88, struct.pack("!H", 1000) + "adé".encode("latin-1")),
    "/text-latin1": frame(0x81, "déjà".encode("latin-1")),
    "/reserved-bit": frame(0xC1, b"hello"),
    "/opcode-3": frame(0x83, b""),
    "/long-ping": frame(0x89, bytes(200)),
    "/close": frame(0x88, struct.pack("!H", 1000) + b"bye"),
}


def serve(connection):
    with connection:
        head = b""
        while b"\r\n\r\n" not in head:
            data = connection.recv(4096)
            if not data:
                return
            head += data
        lines = head.decode("latin-1").split("\r\n")
        path = lines[0].split(" ")[1]
        key = next(line.split(":", 1)[1].strip() for line in lines if line.lower().startswith("sec-websocket-key:"))
        accept = base64.b64encode(hashlib.sha1(key.encode() + GUID).digest()).decode()
        connection.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: " + accept + "\r\n\r\n").encode())
        connection.sendall(FRAMES[path])
        # Holds the connection: reads what comes, and keeps it open after the client's end too.
        while connection.recv(4096):
            pass
        HOLD.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    tls = None
    if args.cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.cert, args.key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)

    def accept():
        while True:
            connection, _ = listener.accept()
            if tls:
                try:
                    connection = tls.wrap_socket(connection, server_side=True)
                except (ssl.SSLError, OSError):
                    connection.close()
                    continue
            threading.Thread(target=serve, args=(connection,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.buffer.read()


if __name__ == "__main__":
    main()
