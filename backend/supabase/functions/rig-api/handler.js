// The "rig-api" function: outside clients read the rig's state and send it commands with an
// API key made in the application. Web-standard Request in, Response out, so that the same
// code runs on the hosted Edge runtime (Deno, see index.ts) and in the local stand-in (Node).
// Everything about keys, scopes, the daily cap and the queue is decided in the database
// (rig_api_call, rig_api_outcome); this code only speaks HTTP and waits for outcomes.

const DEFAULT_WAIT_MS = 10000;
const POLL_MS = 200;

const json = (status, body) =>
  new Response(JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store' },
  });
const fail = (status, error) => json(status, { error });

async function sha256Hex(text) {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

// Calls one of the function's procedures with the service key.
async function procedure(env, name, args) {
  const res = await fetch(`${env.url.replace(/\/+$/, '')}/rest/v1/rpc/${name}`, {
    method: 'POST',
    headers: {
      apikey: env.serviceKey,
      Authorization: `Bearer ${env.serviceKey}`,
      'Content-Type': 'application/json',
    },
    body: JSON.stringify(args),
  });
  if (!res.ok) throw new Error(`${name} answered ${res.status}`);
  return res.json();
}

// The route after the function's own name: "/rig-api/v1/state" and "/functions/v1/rig-api/v1/state"
// both give "/v1/state".
function route(url) {
  const path = new URL(url).pathname;
  const at = path.indexOf('/rig-api');
  return (at >= 0 ? path.slice(at + '/rig-api'.length) : path).replace(/\/+$/, '') || '/';
}

async function readCommand(request) {
  let body;
  try {
    body = await request.json();
  } catch {
    return { error: 'The body must be JSON like {"action": "set_temperature", "args": {"temp": 420}}.' };
  }
  if (!body || typeof body !== 'object' || Array.isArray(body)) return { error: 'The body must be a JSON object.' };
  if (typeof body.action !== 'string' || !body.action) return { error: 'action is missing.' };
  if (body.args !== undefined && body.args !== null && (typeof body.args !== 'object' || Array.isArray(body.args))) {
    return { error: 'args must be a JSON object.' };
  }
  return { action: body.action, args: body.args ?? null };
}

async function awaitOutcome(env, id, sleep) {
  const deadline = Date.now() + env.waitMs;
  for (;;) {
    const giveUp = Date.now() >= deadline;
    const outcome = await procedure(env, 'rig_api_outcome', { p_id: id, p_give_up: giveUp });
    if (outcome.status === 'done') return json(200, { ok: true, id, result: outcome.result });
    if (outcome.status === 'failed') return json(400, { ok: false, id, error: outcome.error });
    if (outcome.status === 'expired') {
      return json(504, { ok: false, id, error: "The app didn't take the command in time, so it was dropped. Is it open and connected?" });
    }
    if (giveUp) return json(504, { ok: false, id, error: "The app took the command but didn't report back in time." });
    await sleep(POLL_MS);
  }
}

export function createRigApi(env, { sleep = (ms) => new Promise((r) => setTimeout(r, ms)) } = {}) {
  const settings = { waitMs: DEFAULT_WAIT_MS, ...env };
  return async function handle(request) {
    const path = route(request.url);
    const isState = path === '/v1/state';
    const isCommand = path === '/v1/command';
    if (!isState && !isCommand) return fail(404, 'Not found. Use GET /v1/state or POST /v1/command.');
    if (isState && request.method !== 'GET') return fail(405, 'Use GET for /v1/state.');
    if (isCommand && request.method !== 'POST') return fail(405, 'Use POST for /v1/command.');

    const auth = request.headers.get('authorization') ?? '';
    const match = /^Bearer\s+(\S+)$/i.exec(auth.trim());
    if (!match) return fail(401, 'Send your API key as "Authorization: Bearer <key>".');

    let command = { action: null, args: null };
    if (isCommand) {
      command = await readCommand(request);
      if (command.error) return fail(400, command.error);
    }
    try {
      const answer = await procedure(settings, 'rig_api_call', {
        p_key_hash: await sha256Hex(match[1]), p_action: command.action, p_args: command.args,
      });
      if (answer.status !== 202) return json(answer.status, answer.body);
      return await awaitOutcome(settings, answer.id, sleep);
    } catch {
      return fail(502, 'The backend had a problem. Try again.');
    }
  };
}
