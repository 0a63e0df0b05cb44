"""Floods 127.0.0.1:<port> with connections, as a program of another user may: bursts of connections
opened at once (without waiting for each), every <seconds> apart. "silent" ones send nothing and are
kept open until <hold> seconds after the last burst; "closing" ones are closed as soon as they are
open, which leaves the kernel only an owner-less form of their sockets. Before the flood it opens
<background> more sockets (as far as its limit of descriptors lets it keep the flood's besides),
connections to a listener of its own, as a desktop's programs hold them. Prints one line: how many
sockets it held besides, how many connections were opened, how many the kernel did not complete within 3 s
(refused, or their handshake left unanswered), how many silent ones the server let go (closed, or
answered and closed) within 2 s of their opening, later, or not at all, and the longest it took.
Run it as the other user (setpriv).

    connection_flood.py <port> <burst sizes, such as 6000,2000,2000> <seconds> <hold> silent|closing
                        <background>
"""
import errno
import resource
import select
import socket
import sys
import time


def open_burst(port, count):
    """count sockets connecting to the port without waiting; those that could not even start."""
    started, failed = [], 0
    for _ in range(count):
        try:
            connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        except OSError:
            failed += 1
            continue
        connection.setblocking(False)
        code = connection.connect_ex(("127.0.0.1", port))
        if code in (0, errno.EINPROGRESS):
            started.append((connection, time.monotonic()))
        else:
            connection.close()
            failed += 1
    return started, failed


def open_background(count):
    """count sockets: connections to a listener of this process, both ends kept."""
    if count <= 0:
        return []
    listener = socket.create_server(("127.0.0.1", 0), backlog=4096)
    sockets = [listener]
    while len(sockets) < count:
        sockets.append(socket.create_connection(listener.getsockname()))
        sockets.append(listener.accept()[0])
    return sockets


def main():
    port, bursts = int(sys.argv[1]), [int(size) for size in sys.argv[2].split(",")]
    interval, hold, closing = float(sys.argv[3]), float(sys.argv[4]), sys.argv[5] == "closing"
    # Enough descriptors for the whole flood, as far as the hard limit goes.
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    background = open_background(min(int(sys.argv[6]), hard - sum(bursts) - 100))

    poller = select.poll()
    connecting, open_ones = {}, {}
    counts = {"opened": 0, "not completed": 0, "let go within 2 s": 0, "let go later": 0, "kept": 0}
    slowest = 0.0
    next_burst, end = time.monotonic(), None
    while bursts or time.monotonic() < end:
        now = time.monotonic()
        if bursts and now >= next_burst:
            started, failed = open_burst(port, bursts.pop(0))
            counts["not completed"] += failed
            for connection, at in started:
                connecting[connection.fileno()] = (connection, at)
                poller.register(connection.fileno(), select.POLLOUT)
            next_burst = now + interval
            if not bursts:
                end = now + hold
        for fd, events in poller.poll(50):
            if fd in connecting:
                connection, at = connecting.pop(fd)
                if connection.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
                    poller.unregister(fd)
                    connection.close()
                    counts["not completed"] += 1
                    continue
                counts["opened"] += 1
                if closing:
                    poller.unregister(fd)
                    connection.close()
                    continue
                open_ones[fd] = (connection, at)
                poller.modify(fd, select.POLLIN)
            elif fd in open_ones and events & (select.POLLIN | select.POLLHUP | select.POLLERR):
                connection, at = open_ones.pop(fd)
                poller.unregister(fd)
                took = time.monotonic() - at
                slowest = max(slowest, took)
                counts["let go within 2 s" if took <= 2 else "let go later"] += 1
                connection.close()
        # Handshakes the server's kernel left unanswered (a full listen queue) for 3 s.
        now = time.monotonic()
        for fd, (connection, at) in list(connecting.items()):
            if now - at > 3:
                del connecting[fd]
                poller.unregister(fd)
                connection.close()
                counts["not completed"] += 1
    counts["not completed"] += len(connecting)
    counts["kept"] = len(open_ones)
    print("background %d, " % len(background) + ", ".join("%s %d" % item for item in counts.items()) + ", the slowest let go after %d ms" % (slowest * 1000),
          flush=True)
    for connection in background:
        connection.close()


if __name__ == "__main__":
    main()
