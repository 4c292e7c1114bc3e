// The stand-in's single loopback origin: /auth/v1, /rest/v1, /realtime/v1 and /functions/v1,
// as a hosted project serves them.
import http from 'node:http';
import pg from 'pg';
import { Auth } from './auth.js';
import { clock } from './clock.js';
import { Functions } from './functions.js';
import { HttpError, checkApiKey, parseJsonBody, readBody, requestClaims, send } from './http.js';
import { Realtime } from './realtime.js';
import { Rest } from './rest.js';

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Headers': 'authorization, x-client-info, apikey, content-type, prefer, accept-profile, content-profile, x-supabase-api-version, range',
  'Access-Control-Allow-Methods': 'GET, POST, PATCH, PUT, DELETE, OPTIONS, HEAD',
  'Access-Control-Expose-Headers': 'content-range, x-supabase-api-version',
};

// Hooks of the conformance suite (service key only): move the stand-in's clock forward to test
// token lifetimes without waiting, or run a scheduled job now as its next tick would.
async function testHook(route, res, apiKey, keys, body, admin) {
  if (apiKey !== keys.serviceRoleKey) throw new HttpError(403, { message: 'Test hooks take the service key.' });
  const args = parseJsonBody(body, () => new HttpError(400, { message: 'invalid body' })) ?? {};
  if (route === 'clock') {
    const seconds = args.advance_seconds;
    if (!Number.isFinite(seconds) || seconds < 0) throw new HttpError(400, { message: 'advance_seconds must be a number of seconds, 0 or more' });
    clock.advance(seconds);
    return send(res, 200, { now: clock.nowSeconds() });
  }
  const job = (await admin.query('select schedule, command, username, active from cron.job where jobname = $1', [String(args.job)])).rows[0];
  if (!job) throw new HttpError(404, { message: `No scheduled job named ${args.job}` });
  const client = await admin.connect();
  try {
    await client.query('begin');
    await client.query(`set local role ${pg.escapeIdentifier(job.username)}`);
    await client.query(job.command);
    await client.query('commit');
  } catch (err) {
    await client.query('rollback').catch(() => {});
    throw err;
  } finally {
    client.release();
  }
  return send(res, 200, { schedule: job.schedule, active: job.active });
}

export async function startServer({ host, port, keys, pools, getCache, waitMs, passwordCost, testHooks = false }) {
  const server = http.createServer();
  const origin = () => `http://${host}:${server.address().port}`;
  const rest = new Rest(getCache, pools.api);
  const realtime = new Realtime({ keys, pool: pools.api, listenConfig: pools.listenConfig, getCache });
  await realtime.start();
  let auth;
  let functions;

  server.on('request', async (req, res) => {
    for (const [k, v] of Object.entries(CORS)) res.setHeader(k, v);
    if (req.method === 'OPTIONS') return send(res, 204);
    const url = new URL(req.url, origin());
    try {
      const body = await readBody(req);
      if (url.pathname.startsWith('/functions/v1/')) return await functions.handle(req, res, url, body);
      const apiKey = checkApiKey(req, url, keys);
      if (url.pathname.startsWith('/auth/v1/')) return await auth.handle(req, res, url, body);
      const hook = /^\/_standin\/(clock|cron)$/.exec(url.pathname);
      if (testHooks && hook && req.method === 'POST') return await testHook(hook[1], res, apiKey, keys, body, pools.admin);
      if (url.pathname.startsWith('/rest/v1/')) {
        const claims = requestClaims(req, apiKey, keys);
        const json = parseJsonBody(body, () => new HttpError(400, { code: 'PGRST102', details: null, hint: null, message: 'Empty or invalid json' }));
        return await rest.handle(req, res, url, claims, json);
      }
      if (url.pathname === '/realtime/v1/api/broadcast' && req.method === 'POST') {
        requestClaims(req, apiKey, keys);
        const json = parseJsonBody(body, () => new HttpError(422, { message: 'invalid body' }));
        for (const m of json?.messages ?? []) realtime.broadcast(`realtime:${m.topic}`, { event: m.event, payload: m.payload });
        return send(res, 202);
      }
      throw new HttpError(404, { message: 'no Route matched with those values' });
    } catch (err) {
      if (err instanceof HttpError) return send(res, err.status, err.body, err.headers);
      process.stderr.write(`stand-in: ${req.method} ${url.pathname}: ${err.stack ?? err}\n`);
      return send(res, 500, { code: 'PGRST000', details: null, hint: null, message: 'Internal error in the local stand-in' });
    }
  });
  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url, origin());
    if (url.pathname === '/realtime/v1/websocket') realtime.upgrade(req, socket, head, url);
    else socket.destroy();
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  auth = new Auth(pools.admin, keys, `${origin()}/auth/v1`, { passwordCost });
  functions = new Functions({ url: origin(), serviceKey: keys.serviceRoleKey, waitMs });
  return {
    url: origin(),
    async close() {
      await realtime.stop();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
