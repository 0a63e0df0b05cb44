"""Calls the helper from Node.js's own fetch, as a local program written in JavaScript does, and
prints what it got, one line each.

    node_calls.py routes <helper port>   GET ping and POST cancelEditJob (a JSON body)
    node_calls.py find-helper            the README's findHelper() example block, run as it stands

Prints "node is not installed" without /usr/bin/node, and "node did not end within <n> s" when it
hangs.
"""
import os
import pathlib
import re
import subprocess
import sys

NODE = "/usr/bin/node"
SECONDS = 40
README = pathlib.Path(__file__).resolve().parents[4] / "README.md"

ROUTES = """
const port = %s;
for (const [method, route, body] of [["GET", "ping"], ["POST", "cancelEditJob?4711", "{}"]]) {
  const init = body ? {method, body, headers: {"Content-Type": "application/json"}} : {method};
  const reply = await fetch(`http://127.0.0.1:${port}/api/v1/${route}`, init);
  console.log(method, route, reply.status, await reply.text());
}
"""


def find_helper_block():
    """The README's js example that defines findHelper, with a line that prints its answer."""
    for block in re.findall(r"^```js example\n(.*?)^```", README.read_text(), re.S | re.M):
        if "async function findHelper" in block:
            return block + "\nconsole.log('found ' + answer);\n"
    raise SystemExit("README.md has no js example with findHelper")


def main():
    if not os.access(NODE, os.X_OK):
        print("node is not installed")
        return
    code = ROUTES % sys.argv[2] if sys.argv[1] == "routes" else find_helper_block()
    try:
        done = subprocess.run([NODE, "--input-type=module", "-e", code], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=SECONDS)
        print(done.stdout.decode().strip())
    except subprocess.TimeoutExpired:
        print("node did not end within %d s" % SECONDS)


if __name__ == "__main__":
    main()
