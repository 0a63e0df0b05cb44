#!/usr/bin/python3
"""A gateway in front of a web service, for tests (Python standard library only): what a reverse
proxy does to a client's uploads when the service behind it is slow, or when the proxy answers by
itself.

Start:  /usr/bin/python3 gateway_peer.py --upstream PORT [--read-timeout S]
                                          [--on-timeout 502|503|504|reset|cut|cut-head]
                                          [--watch-stdin]
        /usr/bin/python3 gateway_peer.py --answer-at-once [--watch-stdin]
  Listens on 127.0.0.1, a free port; the first line on stdout is the port. With --watch-stdin it
  ends when its stdin reaches its end (the starting test went away).

With --upstream each request (a head and a body of its Content-Length) is read whole, then sent to
the service on 127.0.0.1:PORT over a connection of its own. An answer that the service ends within
--read-timeout seconds (default 1) goes back to the client as it came; otherwise the gateway does
what --on-timeout says (default 504) and lets the service finish on its own:
  502, 503, 504  an answer of that status with an HTML page, as a proxy's read time-out gives
  reset          the client's connection is reset (a close with SO_LINGER 0)
  cut            the head of a success and a part of its body, then the connection closes
  cut-head       the status line of a success, one field and a part of the next, then the
                 connection closes
Either way the client's connection closes after the answer.

With --answer-at-once (a proxy's "return 200" in front of the service) each request is answered
{"status":true} with status 200 as soon as its head is in, on a connection kept open; its body is
then read and dropped, and the next request on the connection is answered the same way.
"""

import argparse
import os
import select
import socket
import socketserver
import struct
import sys
import threading
import time

CHUNK = 256 * 1024
PAGES = {
    502: "Bad Gateway",
    503: "Service Unavailable",
    504: "Gateway Timeout",
}


def read_head(connection, pending):
    """The head (up to its blank line) and the bytes read after it; None when the client closed."""
    while b"\r\n\r\n" not in pending:
        data = connection.recv(CHUNK)
        if not data:
            return None, b""
        pending += data
    head, _, rest = pending.partition(b"\r\n\r\n")
    return head + b"\r\n\r\n", rest


def content_length(head):
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return int(value.strip())
    return 0


def read_body(connection, length, pending):
    """Reads the body of that length (some of which may be pending); returns it and what follows."""
    body = bytearray(pending)
    while len(body) < length:
        data = connection.recv(min(CHUNK, length - len(body)))
        if not data:
            raise ConnectionError("the client closed the connection within the body")
        body += data
    return bytes(body[:length]), bytes(body[length:])


def closing_head(head):
    """The head with "Connection: close" in place of any Connection header."""
    lines = [line for line in head.split(b"\r\n") if line and not line.lower().startswith(b"connection:")]
    return b"\r\n".join(lines + [b"Connection: close"]) + b"\r\n\r\n"


def answer_with_status(connection, status):
    page = ("<html><head><title>%d %s</title></head><body><h1>%d %s</h1></body></html>\n"
            % (status, PAGES[status], status, PAGES[status])).encode("ascii")
    connection.sendall(b"HTTP/1.1 %d %s\r\nContent-Type: text/html\r\nContent-Length: %d\r\n"
                       b"Connection: close\r\n\r\n" % (status, PAGES[status].encode("ascii"), len(page)) + page)


def reset(connection):
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.close()


def cut_answer(connection):
    connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n"
                       b"{\"status\":")


def cut_head(connection):
    connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Le")


def drain(upstream):
    """Reads what the service still sends, so that it can finish its work; then closes."""
    try:
        upstream.settimeout(600)
        while upstream.recv(CHUNK):
            pass
    except OSError:
        pass
    upstream.close()


class Gateway(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, arguments):
        self.arguments = arguments
        super().__init__(("127.0.0.1", 0), Handler)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        try:
            if self.server.arguments.answer_at_once:
                self.answer_at_once()
            else:
                self.forward()
        except OSError:
            pass

    def answer_at_once(self):
        pending = b""
        while True:
            head, pending = read_head(self.request, pending)
            if head is None:
                return
            self.request.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 15\r\n"
                                 b"\r\n{\"status\":true}")
            _, pending = read_body(self.request, content_length(head), pending)

    def forward(self):
        arguments = self.server.arguments
        head, pending = read_head(self.request, b"")
        if head is None:
            return
        body, _ = read_body(self.request, content_length(head), pending)
        upstream = socket.create_connection(("127.0.0.1", arguments.upstream))
        upstream.sendall(closing_head(head) + body)
        answer = bytearray()
        deadline = time.monotonic() + arguments.read_timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([upstream], [], [], left)[0]:
                break
            data = upstream.recv(CHUNK)
            if not data:
                upstream.close()
                self.request.sendall(bytes(answer))
                return
            answer += data
        threading.Thread(target=drain, args=(upstream,), daemon=True).start()
        if arguments.on_timeout == "reset":
            reset(self.request)
        elif arguments.on_timeout == "cut":
            cut_answer(self.request)
        elif arguments.on_timeout == "cut-head":
            cut_head(self.request)
        else:
            answer_with_status(self.request, int(arguments.on_timeout))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--upstream", type=int)
    parser.add_argument("--read-timeout", type=float, default=1.0)
    parser.add_argument("--on-timeout", choices=["502", "503", "504", "reset", "cut", "cut-head"],
                        default="504")
    parser.add_argument("--answer-at-once", action="store_true")
    parser.add_argument("--watch-stdin", action="store_true")
    arguments = parser.parse_args()
    if not arguments.answer_at_once and not arguments.upstream:
        parser.error("--upstream or --answer-at-once is needed")
    server = Gateway(arguments)
    print(server.server_address[1], flush=True)
    if arguments.watch_stdin:
        def watch():
            sys.stdin.buffer.read()
            os._exit(0)
        threading.Thread(target=watch, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
