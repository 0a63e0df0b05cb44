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

from proxy_tunnel import read_head, refuse, tunnel, wait_for_stdin_end


def proxy_handler(record_path, upstream):
    async def handle(reader, writer):
        request = await read_head(reader, writer)
        if request is None:
            return
        request_line, headers = request
        with open(record_path, "a", encoding="utf-8") as record:
            record.write(json.dumps({"request": request_line,
                                     "proxy_authorization": headers.get("proxy-authorization", "")}) + "\n")
        if not request_line.startswith("CONNECT "):
            await refuse(writer, b"405 Method Not Allowed")
            return
        await tunnel(reader, writer, "127.0.0.1", upstream)
    return handle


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
