#!/usr/bin/python3
"""An HTTP CONNECT proxy for the network library's tests that writes down what it is asked.

It listens on 127.0.0.1 on a free port, prints one line "proxy=<port>" once it does, and runs
until its standard input closes. Each request head it receives goes as one JSON line
{"request": "<request line>", "proxy_authorization": "<value or empty>"} into the file named by
--record, before it answers. A CONNECT gets 200 and a tunnel to 127.0.0.1:<--upstream>, whatever
host it names (the tests name hosts that no resolver knows); anything else gets 405.
"""
import argparse
import asyncio
import json
import sys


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


def proxy_handler(record_path, upstream):
    async def handle(reader, writer):
        try:
            head = await reader.readuntil(b"\r\n\r\n")
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError):
            writer.close()
            return
        lines = head.decode("latin-1").split("\r\n")
        authorization = ""
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "proxy-authorization":
                authorization = value.strip()
        with open(record_path, "a", encoding="utf-8") as record:
            record.write(json.dumps({"request": lines[0], "proxy_authorization": authorization}) + "\n")
        if not lines[0].startswith("CONNECT "):
            writer.write(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            await writer.drain()
            writer.close()
            return
        target_reader, target_writer = await asyncio.open_connection("127.0.0.1", upstream)
        writer.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        await writer.drain()
        await asyncio.gather(pipe(reader, target_writer), pipe(target_reader, writer))
    return handle


async def wait_for_stdin_end():
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.buffer.read)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--upstream", type=int, required=True)
    args = parser.parse_args()
    proxy = await asyncio.start_server(proxy_handler(args.record, args.upstream), "127.0.0.1", 0)
    print(f"proxy={proxy.sockets[0].getsockname()[1]}", flush=True)
    await wait_for_stdin_end()


if __name__ == "__main__":
    asyncio.run(main())
