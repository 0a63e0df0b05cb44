"""Loads a page of this folder (page.html unless named) from http://localhost:<page port>/ in
headless Chromium and prints the text the page shows once its calls to the helper are answered.

    browser_calls.py <page port> <helper port> <profile folder> [page file]
"""
import html
import http.server
import pathlib
import re
import subprocess
import sys
import threading


def dump_dom(page, page_port, profile):
    """Serves page (bytes) on http://localhost:<page_port>/ (0: a free port) and returns the DOM
    that headless Chromium shows once the page's calls are answered."""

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
    try:
        # Virtual time runs only while nothing is loading: the dump waits for the page's calls. The
        # browser ends with this script (setpriv's parent-death signal), should the test kill it.
        return subprocess.run(
            ["/usr/bin/setpriv", "--pdeathsig", "KILL", "--",
             "/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-extensions", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--user-data-dir=" + profile, "--virtual-time-budget=10000",
             "--dump-dom", "http://localhost:%d/" % server.server_address[1]],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120, check=True).stdout.decode()
    finally:
        server.shutdown()


def shown_text(dom, element_id):
    """The text of the element <pre id="element_id">, or None."""
    shown = re.search(r'<pre id="%s">(.*?)</pre>' % re.escape(element_id), dom, re.S)
    return html.unescape(shown.group(1)) if shown else None


if __name__ == "__main__":
    page_port, helper_port, profile = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    page_file = sys.argv[4] if len(sys.argv) > 4 else "page.html"
    page = (pathlib.Path(__file__).parent / page_file).read_text().replace("HELPER_PORT", helper_port).encode()
    dom = dump_dom(page, page_port, profile)
    answers = shown_text(dom, "answers")
    print(answers if answers is not None else "no answers in:\n" + dom)
