#!/bin/sh
# The browser tests' fixture: puppeteer-core, the browser driver of the
# page's tests, screenshot and benchmark, installed by npm ci from the
# committed lock into NPM_DIR (the build's npm/), once for each lock. The
# page itself builds without it, and without any network.
#
# usage: install_driver.sh NPM_DIR
#
# Exit status 77 (skipped, and the browser tests skip with it) where npm is
# missing or cannot reach its registry; any other failure of npm ci fails.
set -u
dir=$1
if [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ] &&
    [ -d "$dir/node_modules/puppeteer-core" ]; then
    echo "puppeteer-core installed already in $dir/node_modules"
    exit 0
fi
if ! command -v npm >/dev/null; then
    echo "SKIP: npm not found, so no puppeteer-core: the browser tests skip (apt-get install npm)"
    exit 77
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefer-offline --no-audit --no-fund --loglevel=error) >"$log" 2>&1; then
    echo "puppeteer-core installed in $dir/node_modules by npm ci"
    exit 0
fi
cat "$log"
if grep -Eq 'E(AI_AGAIN|NOTFOUND|CONNREFUSED|CONNRESET|TIMEDOUT|NETUNREACH|HOSTUNREACH)|network' "$log"; then
    echo "SKIP: npm ci cannot fetch puppeteer-core (its registry is unreachable): the browser tests skip"
    exit 77
fi
echo "npm ci failed in $dir" >&2
exit 1
