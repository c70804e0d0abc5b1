// A static file server for the built page, on 127.0.0.1 only:
//   node web/serve.mjs PAGE_DIR [PORT]
// The browser tests start it on a free port (startServer).
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
};

export function startServer(root, port = 0) {
  const server = createServer(async (request, response) => {
    let path;
    try {
      path = normalize(decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname));
    } catch {
      response.writeHead(400).end(); // a malformed escape
      return;
    }
    if (path.endsWith('/')) {
      path += 'index.html';
    }
    try {
      const body = await readFile(join(root, path));
      response.writeHead(200, { 'content-type': TYPES[extname(path)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [root, port = '8017'] = process.argv.slice(2);
  try {
    const server = await startServer(root, Number(port));
    console.log(`daubwell playground on http://127.0.0.1:${server.address().port}/ (Ctrl+C stops it)`);
  } catch (error) {
    const reason = error.code === 'EADDRINUSE' ? 'is in use' : `cannot be opened (${error.code ?? error.message})`;
    console.error(`serve.mjs: port ${port} on 127.0.0.1 ${reason}; give another: ./run web PORT`);
    process.exit(1);
  }
}
