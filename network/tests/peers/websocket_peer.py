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

import websockets

from proxy_tunnel import read_head, refuse, tunnel, wait_for_stdin_end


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


def proxy_handler(credentials):
    async def handle(reader, writer):
        request = await read_head(reader, writer)
        if request is None:
            return
        request_line, headers = request
        method, authority, _ = (request_line.split(" ") + ["", "", ""])[:3]
        host, _, port = authority.rpartition(":")
        host = host.strip("[]")
        if method != "CONNECT" or host not in ("127.0.0.1", "::1") or not port.isdigit():
            await refuse(writer, b"403 Forbidden")
        elif credentials and headers.get("proxy-authorization") != credentials:
            await refuse(writer, b"407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"")
        else:
            await tunnel(reader, writer, host, int(port))
    return handle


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
