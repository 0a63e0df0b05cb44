"""Loads page.html from http://localhost:<page port>/ in headless Chromium and prints the text the
page shows once its calls to the helper are answered.

    browser_calls.py <page port> <helper port> <profile folder>
"""
import html
import http.server
import pathlib
import re
import subprocess
import sys
import threading

page_port, helper_port, profile = int(sys.argv[1]), sys.argv[2], sys.argv[3]
page = (pathlib.Path(__file__).parent / "page.html").read_text().replace("HELPER_PORT", helper_port).encode()


class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", page_port), Page)
threading.Thread(target=server.serve_forever, daemon=True).start()
# Virtual time runs only while nothing is loading: the dump waits for the page's calls.
dom = subprocess.run(
    ["/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
     "--disable-extensions", "--disable-background-networking", "--disable-component-update",
     "--disable-sync", "--user-data-dir=" + profile, "--virtual-time-budget=10000",
     "--dump-dom", "http://localhost:%d/" % page_port],
    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120, check=True).stdout.decode()
server.shutdown()
shown = re.search(r'<pre id="answers">(.*?)</pre>', dom, re.S)
print(html.unescape(shown.group(1)) if shown else "no answers in:\n" + dom)
