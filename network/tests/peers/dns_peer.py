#!/usr/bin/python3
"""A DNS server for the network library's tests (python3-dnslib), on 127.0.0.1 over UDP.

It prints one line "dns=<port>" once it listens and runs until its standard input closes.
It answers from the zone below; "servfail.test" fails, "refused.test" is refused, other names
do not exist (NXDOMAIN).
"""
import sys

from dnslib import AAAA, CNAME, MX, QTYPE, RCODE, RR, TXT, A
from dnslib.server import BaseResolver, DNSLogger, DNSServer

ZONE = [
    RR("alias.test", QTYPE.CNAME, rdata=CNAME("target.test")),
    RR("target.test", QTYPE.A, rdata=A("127.0.0.1")),
    RR("target.test", QTYPE.AAAA, rdata=AAAA("::1")),
    RR("address-only.test", QTYPE.A, rdata=A("127.0.0.2")),
    RR("mail.test", QTYPE.MX, rdata=MX("mx1.test", 10)),
    RR("mail.test", QTYPE.MX, rdata=MX("mx2.test", 20)),
    RR("text.test", QTYPE.TXT, rdata=TXT([b"a\x00b", b"second"])),
]


class ZoneResolver(BaseResolver):
    def resolve(self, request, handler):
        reply = request.reply()
        name = request.q.qname
        if name == "servfail.test":
            reply.header.rcode = RCODE.SERVFAIL
            return reply
        if name == "refused.test":
            reply.header.rcode = RCODE.REFUSED
            return reply
        records = [rr for rr in ZONE if rr.rname == name]
        if not records:
            reply.header.rcode = RCODE.NXDOMAIN
        for rr in records:
            if request.q.qtype in (rr.rtype, QTYPE.ANY):
                reply.add_answer(rr)
        return reply


def main():
    server = DNSServer(ZoneResolver(), port=0, address="127.0.0.1",
                       logger=DNSLogger(logf=lambda text: None))
    server.start_thread()
    print(f"dns={server.server.server_address[1]}", flush=True)
    sys.stdin.buffer.read()
    server.stop()


if __name__ == "__main__":
    main()
