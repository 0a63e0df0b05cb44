"""Runs the README's findHelper() in headless Chromium where the browser asks its user and where it
does not, and prints what each page reports, one line each, sorted.

- find_helper_questions_page.html, served over https from a site's name (https://tws.example.test,
  with a certificate of its own that this browser alone trusts), plays the browser's permission and
  question with a stand-in (headless Chromium asks nobody) and reports each case.
- Its two frames, of another site (https://other.example.test), one with allow="loopback-network",
  and the same page over http (http://tws.example.test), run findHelper() with the browser's own
  permission (find_helper_frame_page.html). Every page's address counts as a public one.

    find_helper_questions.py <profile folder>
"""
import http.server
import pathlib
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

from browser_calls import readme_find_helper
from local_network_prompt import make_certificate

HERE = pathlib.Path(__file__).parent
SITE, OTHER_SITE = "tws.example.test", "other.example.test"
# The stand-in page's cases and the three pages that use the browser's own permission.
EXPECTED_REPORTS = 4


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def serve(port, pages, reports, context=None):
    """Serves the pages (path -> bytes) on 127.0.0.1:port; each POST to /report goes into reports."""

    class Pages(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            page = pages.get(self.path.split("?")[0])
            if page is None:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def do_POST(self):
            reports.append(self.rfile.read(int(self.headers.get("Content-Length", 0))).decode())
            self.send_response(204)
            self.end_headers()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Pages)
    if context:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    profile = sys.argv[1]
    find_helper = readme_find_helper()
    secure_port, plain_port = free_port(), free_port()
    frame = (HERE / "find_helper_frame_page.html").read_text().replace("README_FIND_HELPER", find_helper)
    page = (HERE / "find_helper_questions_page.html").read_text().replace("README_FIND_HELPER", find_helper)
    page = page.replace("FRAME_PAGE", "https://%s:%d/frame" % (OTHER_SITE, secure_port))
    page = page.replace("PLAIN_PAGE", "http://%s:%d/?page%%20over%%20http" % (SITE, plain_port))
    reports = []
    with tempfile.TemporaryDirectory(prefix="find-helper-questions.") as folder:
        key, certificate, public_key_hash = make_certificate(folder, (SITE, OTHER_SITE))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        servers = [serve(secure_port, {"/": page.encode(), "/frame": frame.encode()}, reports, context),
                   serve(plain_port, {"/": frame.encode()}, reports)]
        # The browser ends with this script (setpriv's parent-death signal), should the test kill it.
        browser = subprocess.Popen(
            ["/usr/bin/setpriv", "--pdeathsig", "KILL", "--",
             "/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-extensions", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--user-data-dir=" + profile,
             "--host-resolver-rules=MAP %s 127.0.0.1, MAP %s 127.0.0.1" % (SITE, OTHER_SITE),
             "--ignore-certificate-errors-spki-list=" + public_key_hash,
             "--ip-address-space-overrides=127.0.0.1:%d=public,127.0.0.1:%d=public" % (secure_port, plain_port),
             "https://%s:%d/" % (SITE, secure_port)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            end = time.monotonic() + 120
            while len(reports) < EXPECTED_REPORTS and time.monotonic() < end:
                time.sleep(0.1)
        finally:
            browser.kill()
            browser.wait()
            for server in servers:
                server.shutdown()
    print("\n".join(sorted(line for report in reports for line in report.splitlines())))


if __name__ == "__main__":
    main()
