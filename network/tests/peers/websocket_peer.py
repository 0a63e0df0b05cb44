#!/usr/bin/python3
"""A WebSocket server for the network library's tests, with an HTTP CONNECT proxy in front of it.

Both listen on 127.0.0.1 on free ports; once they do, the peer prints one line
"ws=<port> proxy=<port>" and then runs until its standard input closes.

The server echoes every message as it came (text or binary), except these texts:
  "fragments"  -> the text message "one|two|three" in three frames
  "big <n>"    -> a binary message of n bytes in frames of 1000 bytes
  "close"      -> a close with code 1000 and reason "bye"
  "drop"       -> the connection dropped without a close
  "path"       -> the request's path, as a text message

The proxy opens tunnels only to 127.0.0.1 and ::1, and with --proxy-user only for requests whose
Proxy-Authorization carries that user and --proxy-password (Basic); others get 407.
"""
import argparse
import asyncio
import base64
import ssl
import sys

import websockets


def frames_of(size, frame_size=1000):
    return [bytes(min(frame_size, size - start)) for start in range(0, size, frame_size)]


async def serve_client(websocket, path=None):
    async for message in websocket:
        if message == "fragments":
            await websocket.send(["one|", "two|", "three"])
        elif isinstance(message, str) and message.startswith("big "):
            await websocket.send(frames_of(int(message[4:])))
        elif message == "close":
            await websocket.close(1000, "bye")
            return
        elif message == "drop":
            websocket.transport.abort()
            return
        elif message == "path":
            await websocket.send(websocket.path)
        else:
            await websocket.send(message)


async def pipe(reader, writer):
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            writer.write(data)
            await writer.drain()
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        writer.close()


def proxy_handler(credentials):
    async def handle(reader, writer):
        try:
            head = await reader.readuntil(b"\r\n\r\n")
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError):
            writer.close()
            return
        lines = head.decode("latin-1").split("\r\n")
        method, authority, _ = (lines[0].split(" ") + ["", "", ""])[:3]
        headers = {}
        for line in lines[1:]:
            if ":" in line:
                name, value = line.split(":", 1)
                headers[name.strip().lower()] = value.strip()
        host, _, port = authority.rpartition(":")
        host = host.strip("[]")
        if method != "CONNECT" or host not in ("127.0.0.1", "::1") or not port.isdigit():
            writer.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
        elif credentials and headers.get("proxy-authorization") != credentials:
            writer.write(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                         b"Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n")
        else:
            target_reader, target_writer = await asyncio.open_connection(host, int(port))
            writer.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
            await writer.drain()
            await asyncio.gather(pipe(reader, target_writer), pipe(target_reader, writer))
            return
        await writer.drain()
        writer.close()
    return handle


async def wait_for_stdin_end():
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.buffer.read)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--proxy-user")
    parser.add_argument("--proxy-password", default="")
    args = parser.parse_args()

    tls = None
    if args.cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.cert, args.key)
    credentials = None
    if args.proxy_user:
        token = base64.b64encode(f"{args.proxy_user}:{args.proxy_password}".encode()).decode()
        credentials = "Basic " + token

    server = await websockets.serve(serve_client, "127.0.0.1", 0, ssl=tls, max_size=None)
    proxy = await asyncio.start_server(proxy_handler(credentials), "127.0.0.1", 0)
    ws_port = server.sockets[0].getsockname()[1]
    proxy_port = proxy.sockets[0].getsockname()[1]
    print(f"ws={ws_port} proxy={proxy_port}", flush=True)
    await wait_for_stdin_end()


if __name__ == "__main__":
    asyncio.run(main())
