"""Loads http://localhost:<page port>/ (prerendering_page.html) in a headed Chromium on the X display
given: its speculation rules make the browser prerender prerendered_page.html, whose script calls the
helper on <helper port> while nobody sees the page and POSTs what it got to /report. Prints that.
(A headed browser: from headless Chromium the prerendered page's calls did not come.)

    prerendered_calls.py <display> <page port> <helper port> <profile folder>
"""
import http.server
import os
import pathlib
import subprocess
import sys
import threading

HERE = pathlib.Path(__file__).parent


def main():
    display, page_port, helper_port, profile = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    pages = {"/": "prerendering_page.html", "/prerendered_page.html": "prerendered_page.html"}
    report = {"event": threading.Event()}

    class Pages(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            name = pages.get(self.path)
            if not name:
                self.send_error(404)
                return
            page = (HERE / name).read_text().replace("HELPER_PORT", helper_port).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def do_POST(self):
            report["text"] = self.rfile.read(int(self.headers["Content-Length"])).decode()
            self.send_response(204)
            self.end_headers()
            report["event"].set()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", page_port), Pages)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # The browser ends with this script (setpriv's parent-death signal), should the test kill it.
    browser = subprocess.Popen(
        ["/usr/bin/setpriv", "--pdeathsig", "KILL", "--",
         "/usr/bin/chromium", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-extensions",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + profile, "http://localhost:%d/" % page_port],
        env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not report["event"].wait(90):
            sys.exit("the prerendered page reported nothing")
        print(report["text"])
    finally:
        browser.kill()
        browser.wait()
        server.shutdown()


if __name__ == "__main__":
    main()
