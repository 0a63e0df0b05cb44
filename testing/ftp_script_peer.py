#!/usr/bin/python3
"""A scripted FTP server for tests of FTP clients, that answers out of order on purpose (Python
standard library only).

Start:  /usr/bin/python3 ftp_script_peer.py --script JSON --log FILE
  Listens on 127.0.0.1, a free port; the first line on stdout is the port. Ends when its stdin
  reaches its end. Serves one control connection at a time, for any account.

The script maps a command line ("RETR a.bin", or a verb alone: "LIST") to its runs: the first time
the command comes, the first run is played, the next time the next one, and the last one again
after that. A run is a list of steps:
  "text"                          a reply line; replies in a row go out in one write
  {"send": "bytes"}               accepts the data connection, sends the bytes and closes it
  {"send": "bytes", "reset": true} the same, closing with a reset instead
  {"send": "bytes", "repeat": N}  sends the bytes N times: more than the socket buffers of both
                                  ends hold, so the client has read some before the send ends
  {"receive": true}               accepts the data connection and reads it to its end
  {"receive": N}                  accepts the data connection, reads N bytes and closes it while the
                                  client still sends (a server that gives up on an upload)
  {"receive": true, "pace": R}    reads the data connection to its end, R bytes a second in small
                                  steps (a slow link, with "(receive buffer)" below)
  {"receive": N, "stall": S}      reads N bytes, then nothing for S seconds before it closes
  {"receive": N, "reset": true}   reads N bytes and closes with a reset (as a firewall may)
  {"receive": N, "kill": true}    reads N bytes and kills the whole peer (SIGKILL): the system closes
                                  its connections, resetting those that hold bytes it did not read
  {"lines": "text", "count": N}   the reply line N times, in one write
  {"pause": S}                    nothing for S seconds
  {"line": "text", "every": S, "for": T}
                                  the reply line every S seconds for T seconds, or until the client
                                  has closed the connection
The key "(greeting)" scripts the greeting (by default "220 scripted peer"). The key "(receive
buffer)" gives the data connections a receive buffer of that many bytes (SO_RCVBUF), so that what the
peer has not read yet stays with the client, as on a slow link.
Commands the script does not name get plain answers (USER 331, PASS 230, EPSV and PASV with a
data port, NOOP 200, ABOR 226, ...; RETR, STOR and listings 550). Every command line received is
appended to the log file before it is answered.
"""

import argparse
import json
import os
import signal
import socket
import struct
import sys
import threading
import time

PLAIN = {
    "USER": "331 Password please",
    "PASS": "230 Logged on",
    "SYST": "215 UNIX Type: L8",
    "FEAT": "211 No features",
    "TYPE": "200 Type set",
    "PWD": '257 "/" is the current folder',
    "CWD": "250 Folder changed",
    "OPTS": "200 OK",
    "NOOP": "200 NOOP ok",
    "ABOR": "226 ABOR ok",
    "REST": "350 Restarting",
}
TIMEOUT = 20


class Session:
    def __init__(self, control, script, counts, log):
        self.control = control
        self.script = script
        self.counts = counts
        self.log = log
        self.data = None

    def reply(self, *lines):
        self.control.sendall("".join(line + "\r\n" for line in lines).encode("latin-1"))

    def open_data(self):
        if self.data is not None:
            self.data.close()
        self.data = socket.socket()
        if "(receive buffer)" in self.script:
            self.data.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, self.script["(receive buffer)"])
        self.data.bind(("127.0.0.1", 0))
        self.data.listen(1)
        self.data.settimeout(TIMEOUT)
        return self.data.getsockname()[1]

    def accept_data(self):
        connection, _ = self.data.accept()
        connection.settimeout(TIMEOUT)
        return connection

    def play(self, run):
        pending = []
        for step in run:
            if isinstance(step, str):
                pending.append(step)
                continue
            if pending:
                self.reply(*pending)
                pending = []
            if "line" in step:
                self.repeat_line(step["line"], step["every"], step["for"])
                continue
            if "pause" in step:
                time.sleep(step["pause"])
                continue
            if "lines" in step:
                self.reply(*([step["lines"]] * step["count"]))
                continue
            connection = self.accept_data()
            if "send" in step:
                try:
                    connection.sendall(step["send"].encode("latin-1") * step.get("repeat", 1))
                except OSError:  # a client that stopped reading and closed its end
                    pass
                if step.get("reset"):
                    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            elif step["receive"] is True and "pace" in step:
                self.receive_paced(connection, step["pace"])
            elif step["receive"] is True:
                while connection.recv(65536):
                    pass
            else:
                left = step["receive"]
                while left > 0:
                    block = connection.recv(min(left, 65536))
                    if not block:
                        break
                    left -= len(block)
                time.sleep(step.get("stall", 0))
                if step.get("reset"):
                    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                if step.get("kill"):
                    os.kill(os.getpid(), signal.SIGKILL)
            connection.close()
        if pending:
            self.reply(*pending)

    def receive_paced(self, connection, rate):
        step = 0.1
        started = time.monotonic()
        received = 0
        while True:
            block = connection.recv(max(1, int(rate * step)))
            if not block:
                return
            received += len(block)
            time.sleep(max(0.0, started + received / rate - time.monotonic()))

    def repeat_line(self, line, every, duration):
        end = time.monotonic() + duration
        while time.monotonic() < end:
            self.reply(line)
            time.sleep(every)

    def answer(self, line):
        verb = line.split(" ", 1)[0].upper()
        key = line if line in self.script else verb
        if key in self.script:
            runs = self.script[key]
            self.counts[key] = self.counts.get(key, 0) + 1
            self.play(runs[min(self.counts[key], len(runs)) - 1])
        elif verb == "EPSV":
            self.reply("229 Entering Extended Passive Mode (|||%d|)" % self.open_data())
        elif verb == "PASV":
            port = self.open_data()
            self.reply("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
        elif verb == "QUIT":
            self.reply("221 Bye")
            return False
        else:
            self.reply(PLAIN.get(verb, "550 No such file"))
        return True

    def serve(self):
        self.play(self.script.get("(greeting)", [["220 scripted peer"]])[0])
        reader = self.control.makefile("rb")
        for raw in reader:
            line = raw.decode("latin-1").rstrip("\r\n")
            with open(self.log, "a") as log:
                log.write(line + "\n")
            if not self.answer(line):
                break


def serve(listener, script, log):
    counts = {}
    while True:
        control, _ = listener.accept()
        control.settimeout(TIMEOUT)
        try:
            Session(control, script, counts, log).serve()
        except (OSError, socket.timeout):
            pass
        finally:
            control.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    options = parser.parse_args()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    threading.Thread(target=serve, args=(listener, json.loads(options.script), options.log), daemon=True).start()
    print(listener.getsockname()[1], flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
