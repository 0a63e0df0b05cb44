#!/usr/bin/python3
"""A directory server for tests of LDAP clients that answers a search wrongly on purpose (Python
standard library only; the protocol's BER encoded by hand).

Start:  /usr/bin/python3 ldap_script_peer.py --entries N|endless --log FILE
  Listens on 127.0.0.1, a free port; the first line on stdout is the port. Ends when its stdin
  reaches its end. Serves one connection at a time.

Every bind succeeds. A search is answered with person entries "cn=Person <n>,dc=corp,dc=example":
with --entries N, N of them and then the connection closes without a result; with "endless",
entries until the client goes, whatever size limit it asked for. Each search request is written
to the log file as "search sizelimit=<n>" before it is answered.
"""

import argparse
import os
import socket
import sys
import threading


def encode_length(length):
    if length < 0x80:
        return bytes([length])
    body = length.to_bytes((length.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def element(tag, content):
    return bytes([tag]) + encode_length(len(content)) + content


def integer(tag, value):
    return element(tag, value.to_bytes(max(1, (value.bit_length() + 8) // 8), "big", signed=True))


def text(value):
    return element(0x04, value.encode())


def message(message_id, operation):
    return element(0x30, integer(0x02, message_id) + operation)


def bind_response(message_id):
    return message(message_id, element(0x61, integer(0x0A, 0) + text("") + text("")))


def attribute(name, value):
    return element(0x30, text(name) + element(0x31, text(value)))


def search_entry(message_id, number):
    attributes = (attribute("objectClass", "person") + attribute("cn", "Person %d" % number)
                  + attribute("sAMAccountName", "person%d" % number))
    return message(message_id, element(0x64, text("cn=Person %d,dc=corp,dc=example" % number)
                                       + element(0x30, attributes)))


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        more = connection.recv(count - len(data))
        if not more:
            raise EOFError()
        data += more
    return data


# One element: (tag, content).
def read_element(connection):
    tag = read_exactly(connection, 1)[0]
    length = read_exactly(connection, 1)[0]
    if length & 0x80:
        length = int.from_bytes(read_exactly(connection, length & 0x7F), "big")
    return tag, read_exactly(connection, length)


def split_elements(content):
    elements = []
    while content:
        tag, length, at = content[0], content[1], 2
        if length & 0x80:
            size = length & 0x7F
            length, at = int.from_bytes(content[2:2 + size], "big"), 2 + size
        elements.append((tag, content[at:at + length]))
        content = content[at + length:]
    return elements


def serve_connection(connection, entries, log):
    while True:
        _, body = read_element(connection)
        (_, message_id), (operation, request) = split_elements(body)[:2]
        message_id = int.from_bytes(message_id, "big")
        if operation == 0x60:
            connection.sendall(bind_response(message_id))
        elif operation == 0x63:
            fields = split_elements(request)
            with open(log, "a") as out:
                out.write("search sizelimit=%d\n" % int.from_bytes(fields[3][1], "big"))
            number = 0
            while entries is None or number < entries:
                number += 1
                connection.sendall(search_entry(message_id, number))
            return
        elif operation == 0x42:
            return


def serve(listener, entries, log):
    while True:
        connection, _ = listener.accept()
        try:
            serve_connection(connection, entries, log)
        except (OSError, EOFError, ValueError):
            pass
        finally:
            connection.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--entries", required=True)
    parser.add_argument("--log", required=True)
    options = parser.parse_args()
    entries = None if options.entries == "endless" else int(options.entries)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    threading.Thread(target=serve, args=(listener, entries, options.log), daemon=True).start()
    print(listener.getsockname()[1], flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
