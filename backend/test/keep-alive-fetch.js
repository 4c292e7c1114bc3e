// The client library's fetch, over node:http with kept-alive connections. Node's built-in fetch
// spends about twice the processor time on each request, and the suite makes thousands of
// requests on a machine it shares with the other test steps. Bodies other than text or bytes
// go to the built-in fetch.
import http from 'node:http';
import https from 'node:https';

const agents = { 'http:': new http.Agent({ keepAlive: true }), 'https:': new https.Agent({ keepAlive: true }) };
const NO_BODY = new Set([204, 205, 304]);

export function keepAliveFetch(input, init = {}) {
  const body = init.body ?? undefined;
  const target = typeof input === 'string' || input instanceof URL ? new URL(input) : null;
  if (!target || !agents[target.protocol] || !(body === undefined || typeof body === 'string' || body instanceof Uint8Array)) {
    return fetch(input, init);
  }
  const lib = target.protocol === 'https:' ? https : http;
  return new Promise((resolve, reject) => {
    const req = lib.request(target, {
      method: init.method ?? 'GET', headers: Object.fromEntries(new Headers(init.headers)),
      agent: agents[target.protocol], signal: init.signal ?? undefined,
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('error', reject);
      res.on('end', () => {
        const headers = new Headers();
        for (let i = 0; i < res.rawHeaders.length; i += 2) headers.append(res.rawHeaders[i], res.rawHeaders[i + 1]);
        resolve(new Response(NO_BODY.has(res.statusCode) ? null : Buffer.concat(chunks),
          { status: res.statusCode, statusText: res.statusMessage, headers }));
      });
    });
    req.on('error', reject);
    req.end(body);
  });
}
