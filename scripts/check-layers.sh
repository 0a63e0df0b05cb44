#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own.
# Usage: scripts/check-layers.sh [tree]   (the repository by default)
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)

# One line per folder: the folder (everything below it included) and the folders or
# files its sources must not include. A folder's rules are added as one more line;
# lines starting with # are comments. "folder/*" names only the files directly in
# the folder, not those of its subfolders.
rules='
# The lowest layer: header-only helpers over the C library that every layer may include.
base              foundation network httpserver helper crashreporter platform programs
foundation/core   foundation/services network httpserver helper crashreporter platform programs
foundation        network httpserver helper crashreporter platform programs
platform          network httpserver helper crashreporter programs
network           httpserver helper crashreporter programs
# The network library: support (plumbing on foundation and Qt) < its face, the GN classes and
# interfaces < ipworks (the face over the kit); webservice (the web-service client) uses the face.
network/support   network/* network/ipworks network/webservice
network/*         network/ipworks network/webservice
network/ipworks   network/webservice
network/webservice network/ipworks
httpserver        helper crashreporter programs
# The server layer and the crash reporter use the network plumbing, not the web-service client.
httpserver        network/webservice
crashreporter     network/webservice
# The HTTP engine stands on Boost alone.
httpserver/engine httpserver/server foundation network platform
crashreporter     helper programs
helper            crashreporter programs
'

# Includes a rule lets through, one per line: the including folder or file and the
# included file or folder.
allowed='
# The start of the library (the composition root) installs the factory over the kit.
network/GNNetworkLibrary.cpp network/ipworks/GNIPWorksFactory.h
# The crash reporter shares the crash-reporter settings of the helper (keys, values, behaviours).
crashreporter     helper/crashsettings
# Its FTP front tidies server names with the text helpers of the helper (a library of their own).
crashreporter     helper/text
'

cd "$root"
find . -path ./.git -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||' >"${TMPDIR:-/tmp}/check-layers.$$"
trap 'rm -f "${TMPDIR:-/tmp}/check-layers.$$"' EXIT

{ grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cc' --include='*.cpp' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' \
    base foundation network httpserver helper crashreporter platform programs 2>/dev/null || true; } |
    awk -v rules="$rules" -v allowed="$allowed" -v files="${TMPDIR:-/tmp}/check-layers.$$" '
    function under(path, folder) { return path == folder || index(path, folder "/") == 1 }
    # Like under, but "folder/*" takes only the files directly in the folder.
    function within(path, pattern,    folder) {
        if (pattern !~ /\/\*$/) return under(path, pattern)
        folder = substr(pattern, 1, length(pattern) - 2)
        return index(path, folder "/") == 1 && index(substr(path, length(folder) + 2), "/") == 0
    }
    function normal(path,    parts, n, i, out, k) {
        n = split(path, parts, "/"); k = 0
        for (i = 1; i <= n; ++i) {
            if (parts[i] == "." || parts[i] == "") continue
            if (parts[i] == ".." && k > 0) { --k; continue }
            out[++k] = parts[i]
        }
        path = ""
        for (i = 1; i <= k; ++i) path = path (i > 1 ? "/" : "") out[i]
        return path
    }
    BEGIN {
        while ((getline line < files) > 0) known[line] = 1
        n = split(rules, lines, "\n")
        for (i = 1; i <= n; ++i) if (split(lines[i], f, " ") > 1 && f[1] !~ /^#/) {
            ++ruleCount; ruleFolder[ruleCount] = f[1]; ruleBanned[ruleCount] = lines[i]
        }
        n = split(allowed, lines, "\n")
        for (i = 1; i <= n; ++i) if (split(lines[i], f, " ") == 2 && f[1] !~ /^#/) {
            ++allowCount; allowFolder[allowCount] = f[1]; allowTarget[allowCount] = f[2]
        }
        failures = 0
    }
    {
        file = $0; sub(/:.*/, "", file)
        lineNumber = $0; sub(/^[^:]*:/, "", lineNumber); sub(/:.*/, "", lineNumber)
        target = $0; sub(/^[^<"]*[<"]/, "", target); sub(/[>"].*/, "", target)
        folder = file; sub(/\/[^\/]*$/, "", folder)
        # A header of the repository, named from the root or from the including folder.
        if (!(target in known)) {
            target = normal(folder "/" target)
            if (!(target in known)) next
        }
        for (r = 1; r <= ruleCount; ++r) {
            if (!within(file, ruleFolder[r])) continue
            n = split(ruleBanned[r], banned, " ")
            for (b = 2; b <= n; ++b) {
                if (!within(target, banned[b])) continue
                excused = 0
                for (a = 1; a <= allowCount; ++a)
                    if (within(file, allowFolder[a]) && within(target, allowTarget[a])) excused = 1
                if (excused) continue
                printf "%s:%s: includes %s (%s must not include %s)\n", file, lineNumber, target, ruleFolder[r], banned[b]
                ++failures
            }
        }
    }
    END {
        if (failures > 0) { printf "%d include(s) against the layers\n", failures; exit 1 }
        print "layers: every include points down"
    }'
