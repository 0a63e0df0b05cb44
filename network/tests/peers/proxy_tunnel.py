"""What the test peers' HTTP CONNECT proxies share: reading a request head, the tunnel behind a
CONNECT, and running until standard input closes."""
import asyncio
import sys


async def read_head(reader, writer):
    """The request line and the header fields (names in lower case) of the next request; None when
    the connection ended or the head is too long (the connection is closed then)."""
    try:
        head = await reader.readuntil(b"\r\n\r\n")
    except (asyncio.IncompleteReadError, asyncio.LimitOverrunError):
        writer.close()
        return None
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            headers[name.strip().lower()] = value.strip()
    return lines[0], headers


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


async def tunnel(reader, writer, host, port):
    """Answers the CONNECT and carries the bytes both ways between the client and host:port."""
    target_reader, target_writer = await asyncio.open_connection(host, port)
    writer.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
    await writer.drain()
    await asyncio.gather(pipe(reader, target_writer), pipe(target_reader, writer))


async def refuse(writer, status_and_headers):
    writer.write(b"HTTP/1.1 " + status_and_headers + b"\r\nContent-Length: 0\r\n\r\n")
    await writer.drain()
    writer.close()


async def wait_for_stdin_end():
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.buffer.read)
