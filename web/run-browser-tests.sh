#!/usr/bin/env bash
# The playground page's browser tests: builds the page with emscripten into
# build-web/ (DAUBWELL_WEB_BUILD_DIR), installs the npm packages from the lock
# file where missing, lints the JavaScript and runs web/tests/ in headless
# Chromium.
#
#   web/run-browser-tests.sh NATIVE_BUILD_DIR
#
# The browser is DAUBWELL_CHROMIUM, or chromium on PATH. Exit status 77 when
# there is none (CTest reports a skip); ./run test installs Debian's.
set -euo pipefail
native_build=$(realpath "${1:?usage: web/run-browser-tests.sh NATIVE_BUILD_DIR}")
cd "$(dirname "$0")/.."
web_build=$(realpath -m "${DAUBWELL_WEB_BUILD_DIR:-build-web}")

browser=${DAUBWELL_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [[ -z $browser || ! -x $browser ]]; then
	echo "no chromium on PATH and no DAUBWELL_CHROMIUM: the browser tests are skipped" >&2
	exit 77
fi

start=$SECONDS
emcmake cmake -S . -B "$web_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$web_build" --target daubwell-page
if [[ ! -d web/node_modules || web/package-lock.json -nt web/node_modules/.package-lock.json ]]; then
	(cd web && npm ci --no-audit --no-fund)
fi
# The page's JavaScript as ESLint and Prettier keep it.
(cd web && npm run --silent lint)
DAUBWELL_CHROMIUM=$browser DAUBWELL_RENDER=$native_build/tools/render/daubwell-render \
	DAUBWELL_PAGE_DIR=$web_build/web/page DAUBWELL_WEB_OUT=$web_build/web/test-output \
	node --test --test-reporter=spec web/tests/
echo "browser tests passed in $((SECONDS - start)) s"
