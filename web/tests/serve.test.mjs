// The page's static server as ./run web starts it: a busy port says so, a malformed request is refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { startServer } from '../serve.mjs';

const SERVE = fileURLToPath(new URL('../serve.mjs', import.meta.url));

test('a busy port ends the server with a message, not a stack trace', async () => {
  const server = await startServer(fileURLToPath(new URL('.', import.meta.url)));
  try {
    const port = server.address().port;
    const second = spawnSync(process.execPath, [SERVE, '.', String(port)], { encoding: 'utf8', timeout: 10000 });
    assert.equal(second.status, 1);
    assert.match(
      second.stderr,
      new RegExp(`port ${port} on 127\\.0\\.0\\.1 is in use; give another: \\./run web PORT`),
    );
    assert.doesNotMatch(second.stderr, /\n\s+at /);
  } finally {
    server.close();
  }
});

test('a malformed escape in a request is refused and the server goes on', async () => {
  const server = await startServer(fileURLToPath(new URL('.', import.meta.url)));
  try {
    const base = `http://127.0.0.1:${server.address().port}`;
    assert.equal((await fetch(`${base}/%E0%A4%A`)).status, 400);
    assert.equal((await fetch(`${base}/serve.test.mjs`)).status, 200);
  } finally {
    server.close();
  }
});
