#!/usr/bin/python3
"""Runs the examples of README.md as written against the real Travok_Helper and the web-service
stand-in, and compares each answer with the example's "# => " line ("..." matches any text).

    readme-examples.py BIN_FOLDER [README]

The web-service stand-in is started by the README's "bash standin" block: its first line is the
command, its "# => " line the port line the stand-in prints, and its "export" line gives TWS and
TOKEN. The blocks it then runs are the fenced blocks whose info string is "bash example" (run by
bash with TWS, TOKEN and FILE set) or "js example" (run in headless Chromium from a page of another
origin, which the helper's settings allow, as the README says to do; the answer is the block's
`answer`, compared with its "// => " line, else with {"status":true}).
The helper gets a home of its own, and its file dialog is replaced by two picked files. As root it
runs in a network namespace of its own, so the helper's fixed ports are free; otherwise it takes
the lock that the helper's black-box tests take.
"""
import fcntl
import json
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "helper", "tests", "blackbox", "browser"))
import browser_calls  # noqa: E402  (headless Chromium, shared with the helper's browser test)
FIRST_PORT, PORT_COUNT = 55150, 3
OWN_NETWORK = "TRAVOK_README_OWN_NETWORK"


def enter_own_network():
    """Re-runs this script in a network namespace of its own (root only); False when it cannot."""
    if os.environ.get(OWN_NETWORK) or os.getuid() != 0 or not shutil.which("unshare"):
        return False
    if subprocess.run(["unshare", "--net", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        return False
    environment = dict(os.environ, **{OWN_NETWORK: "1"})
    command = ["unshare", "--net", "--", "/bin/sh", "-c", 'ip link set lo up && exec "$@"', "sh",
               sys.executable, *sys.argv]
    os.execvpe("unshare", command, environment)


def split_block(kind, text):
    """(code, expected answer or None) of a block: its "# => " line ("// => " in JavaScript)."""
    marker = "// => " if kind == "js" else "# => "
    lines = text.splitlines()
    expected = [line[len(marker):] for line in lines if line.startswith(marker)]
    code = "\n".join(line for line in lines if not line.startswith(marker))
    return code, expected[0] if expected else None


def blocks(readme):
    """(kind, code, expected answer or None) of every example block, in order."""
    return [(kind,) + split_block(kind, text)
            for kind, text in re.findall(r"^```(bash|js) example\n(.*?)^```", readme, re.S | re.M)]


def standin_block(readme):
    """The stand-in's command (arguments), its expected port line and the TWS and TOKEN it exports."""
    found = re.findall(r"^```bash standin\n(.*?)^```", readme, re.S | re.M)
    if len(found) != 1:
        sys.exit("expected one \"bash standin\" block in the README, found %d" % len(found))
    code, expected = split_block("bash", found[0])
    lines = [line for line in code.splitlines() if line.strip()]
    command = shlex.split(lines[0].rstrip().rstrip("&"))
    exported = dict(re.findall(r"(\w+)=(\S+)", next(line for line in lines if line.startswith("export "))))
    return command, expected, exported["TWS"], exported["TOKEN"]


def start_standin(command, expected, tws, upload_dir):
    """Starts the stand-in as the README does (on a free port when its own is taken); the process,
    the service's address and its control port."""
    command = list(command)
    port = command[command.index("--port") + 1]
    if not os.environ.get(OWN_NETWORK):
        command[command.index("--port") + 1] = port = str(free_port())
    if command[0].endswith("python3"):
        command[0] = "/usr/bin/python3"
    service = subprocess.Popen(command + ["--upload-dir", upload_dir, "--watch-stdin"], cwd=ROOT,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = service.stdout.readline().strip()
    readme_port = re.search(r":(\d+)", tws).group(1)
    if expected is None or not matches(expected.replace(readme_port, port), line):
        service.kill()
        service.wait()
        raise RuntimeError("the stand-in printed %r, not %r" % (line, expected))
    print("ok    " + " ".join(shlex.quote(word) for word in command))
    service_port, control_port = line.split()[:2]
    return service, tws.replace(":" + readme_port, ":" + service_port), control_port


def matches(expected, answer):
    pattern = ".*".join(re.escape(part) for part in expected.split("..."))
    return re.fullmatch(pattern, answer, re.S) is not None


def listening_port(pid):
    """The port the process listens on, from its descriptors and /proc's TCP table; 0 if none."""
    inodes = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
        with open("/proc/%d/net/tcp" % pid) as table:
            next(table)
            for line in table:
                fields = line.split()
                if fields[3] == "0A" and fields[9] in inodes:
                    return int(fields[1].split(":")[1], 16)
    except OSError:
        pass
    return 0


def wait_until_serving(helper):
    end = time.monotonic() + 30
    while time.monotonic() < end:
        if helper.poll() is not None:
            raise RuntimeError("the helper ended with %s before serving" % helper.returncode)
        port = listening_port(helper.pid)
        if port:
            try:
                with urllib.request.urlopen("http://127.0.0.1:%d/api/v1/ping" % port, timeout=5) as reply:
                    if reply.status == 200:
                        return port
            except OSError:
                pass
        time.sleep(0.02)
    raise RuntimeError("the helper did not serve within 30 s")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def allow_page_origin(home, page_port):
    """Pre-allows the page's origin in the helper's settings, as the README tells its readers."""
    folder = os.path.join(home, ".config", "Velmora")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Travok_Helper.conf"), "w") as settings:
        settings.write("[General]\nAllowedOrigins=http://localhost:%d\n" % page_port)


def run_in_browser(code, port, page_port, variables, profile):
    """Runs a fetch example in headless Chromium from http://localhost:<page port>/; its answer."""
    page = """<!doctype html><html><body><pre id="out">waiting</pre><script>
const twsUrl = %s, token = %s;
(async () => {
  try {
%s
    document.getElementById('out').textContent = JSON.stringify(answer);
  } catch (error) {
    document.getElementById('out').textContent = 'failed ' + error;
  }
})();
</script></body></html>""" % (repr(variables["TWS"]), repr(variables["TOKEN"]), code)
    page = page.replace("127.0.0.1:%d" % FIRST_PORT, "127.0.0.1:%d" % port).encode()
    dom = browser_calls.dump_dom(page, page_port, profile)
    shown = browser_calls.shown_text(dom, "out")
    return shown if shown is not None else dom


def check_service(control_port, picked):
    """The number of failed checks of the requests the stand-in received."""
    with urllib.request.urlopen("http://127.0.0.1:%s/__control/received" % control_port, timeout=10) as reply:
        requests = json.load(reply)["requests"]
    uploads = [request for request in requests if request["method"] == "POST"]
    replaced = [request for request in uploads
                if request["path"] == "/api/v1/job/4711" and "action=replace" in request["query"]]
    created = [request for request in uploads if request["path"] == "/api/v1/job"]
    checks = [
        ("the edited job was uploaded once", len(replaced) == 1),
        ("one new job was submitted", len(created) == 1),
        ("the new job holds only the file left in the submit",
         len(created) == 1 and [part["filename"] for part in created[0]["parts"] if part["filename"]]
         == [os.path.basename(picked[0])]),
    ]
    for title, ok in checks:
        print(("ok    " if ok else "FAIL  ") + title)
    return sum(not ok for _, ok in checks)


def helper_environment(home, picked):
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith(("XDG_", "TRAVOK_HELPER_")) and name not in ("HOME", "TMPDIR")}
    environment.update({
        "HOME": home,
        "XDG_CONFIG_HOME": home + "/.config",
        "XDG_DATA_HOME": home + "/.local/share",
        "XDG_CACHE_HOME": home + "/.cache",
        "XDG_DOCUMENTS_DIR": home + "/Documents",
        "TMPDIR": home + "/tmp",
        "QT_QPA_PLATFORM": "offscreen",
        # The file dialog's stand-in: one selection, the paths joined by ";", percent-encoded.
        "TRAVOK_HELPER_SELECTJOB1": urllib.parse.quote(";".join(picked), safe=""),
    })
    return environment


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bin_folder = os.path.abspath(sys.argv[1])
    readme_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "README.md")
    enter_own_network()
    if not os.environ.get(OWN_NETWORK):
        lock = open("/tmp/travok-helper-ports.lock", "a")
        fcntl.flock(lock, fcntl.LOCK_EX)

    readme = open(readme_path, encoding="utf-8").read()
    examples = blocks(readme)
    standin = standin_block(readme)
    # The example that stops the helper runs last, after the page's call.
    examples.sort(key=lambda example: "/api/v1/exit" in example[1])
    if not any(kind == "bash" for kind, _, _ in examples):
        sys.exit("no examples found in " + readme_path)

    home = tempfile.mkdtemp(prefix="readme-examples.")
    service = helper = None
    failures = 0
    try:
        for sub in ("Documents", ".config", ".local/share", ".cache", "tmp", "picked"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        picked = [os.path.join(home, "picked", name) for name in ("january.pdf", "february.pdf")]
        for path in picked:
            with open(path, "wb") as file:
                file.write(b"%PDF-1.4\n% " + os.path.basename(path).encode() + b"\n")
        command, expected_line, tws, token = standin
        service, tws, control_port = start_standin(command, expected_line, tws, os.path.join(home, "uploads"))
        variables = {"TWS": tws, "TOKEN": token, "FILE": picked[1]}
        with urllib.request.urlopen(tws + "/download/4711", timeout=10) as reply:
            job_content = reply.read()

        page_port = free_port()
        allow_page_origin(home, page_port)
        with open(os.path.join(home, "helper.log"), "w") as output:
            helper = subprocess.Popen([os.path.join(bin_folder, "Travok_Helper")], cwd=home,
                                      env=helper_environment(home, picked), stdout=output, stderr=output)
        port = wait_until_serving(helper)

        shell_environment = dict(os.environ, **variables)
        for kind, code, expected in examples:
            code = code.replace("127.0.0.1:%d" % FIRST_PORT, "127.0.0.1:%d" % port)
            title = code.strip().splitlines()[0][:90]
            if kind == "js":
                if not os.path.exists("/usr/bin/chromium"):
                    print("SKIP (no /usr/bin/chromium)  " + title)
                    continue
                answer = run_in_browser(code, port, page_port, variables, os.path.join(home, "chromium"))
                expected = (expected or '{"status":true}').replace(str(FIRST_PORT), str(port))
            else:
                run = subprocess.run(["bash", "-euo", "pipefail", "-c", code], env=shell_environment,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
                answer = run.stdout.strip()
                if run.returncode != 0:
                    answer += " (exit %d: %s)" % (run.returncode, run.stderr.strip())
            ok = expected is not None and matches(expected, answer)
            failures += not ok
            print(("ok    " if ok else "FAIL  ") + title)
            if not ok:
                print("      expected: %s\n      answer:   %s" % (expected, answer))

        # What the examples did, seen from outside: the service got the edited job back and a new
        # job holding only the file left in the submit; the job's file reached its folder.
        failures += check_service(control_port, picked)
        downloaded = os.path.join(home, "Documents", "VelmoraTravokDocuments", "4711", "report.pdf")
        if os.path.exists(downloaded) and open(downloaded, "rb").read() != job_content:
            print("FAIL  the downloaded job differs from the service's file")
            failures += 1
        try:
            code = helper.wait(timeout=20)
            if code != 0:
                print("FAIL  the helper ended with %d after exit" % code)
                failures += 1
        except subprocess.TimeoutExpired:
            print("FAIL  the helper still runs after the examples")
            failures += 1
    finally:
        if helper is not None and helper.poll() is None:
            helper.kill()
            helper.wait()
        if service is not None:
            service.stdin.close()
            service.wait(timeout=20)
        if failures:
            print("the helper's output and log stay in " + home)
        else:
            shutil.rmtree(home, ignore_errors=True)
    print("%d check(s) failed" % failures if failures else
          "every example of the README ran as written")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
