// Clients of the official library against the backend under test (see run.js).
import crypto from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { keepAliveFetch } from './keep-alive-fetch.js';

export const url = process.env.SUPABASE_URL;
export const anonKey = process.env.SUPABASE_ANON_KEY;
const serviceKey = process.env.SUPABASE_SERVICE_ROLE_KEY;
export const commandWaitMs = Number(process.env.RIG_API_COMMAND_WAIT_MS || 10000);

const options = {
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  realtime: { transport: WebSocket },
  global: { fetch: keepAliveFetch },
};

export const anonClient = () => createClient(url, anonKey, options);
export const serviceClient = () => createClient(url, serviceKey, options);

export const randomEmail = () => `u${crypto.randomBytes(12).toString('hex')}@test.vorpin.example`;
export const randomPassword = () => crypto.randomBytes(10).toString('hex').toUpperCase();

// A signed-up user with a profile row, as the application leaves one after turning Social on.
export async function newUser() {
  const client = anonClient();
  const email = randomEmail();
  const password = randomPassword();
  const { data, error } = await client.auth.signUp({ email, password });
  if (error) throw error;
  const { error: profileError } = await client.from('profiles').insert({ id: data.user.id });
  if (profileError) throw profileError;
  return { client, id: data.user.id, email, password, session: data.session };
}

// The stand-in's test hooks (see run.js): move its clock forward (only files named
// *.clock.test.js), or run a scheduled job now.
async function testHook(route, args) {
  const res = await fetch(`${url}/_standin/${route}`, { method: 'POST', headers: { apikey: serviceKey, 'Content-Type': 'application/json' },
    body: JSON.stringify(args) });
  if (!res.ok) throw new Error(`${route}: ${res.status} ${await res.text()}`);
  return res.json();
}
export const advanceClock = (seconds) => testHook('clock', { advance_seconds: seconds });
export const runScheduledJob = (job) => testHook('cron', { job });
// Tests that need the hooks skip against a hosted project.
export const onStandIn = process.env.VORPIN_STAND_IN === '1';

// Plays an hour (or `seconds`) of wall time since a rig's last upload, which the boards need
// before they count its growth: the operator (service key) moves the rig's budget back.
export async function allowTime(deviceId, seconds = 3600) {
  const from = new Date(Date.now() - seconds * 1000).toISOString();
  const { error } = await serviceClient().from('device_stats').update({ cycles_budget_from: from, seconds_budget_from: from })
    .eq('device_id', deviceId);
  if (error) throw new Error(`${error.code}: ${error.message}`);
}

export function must({ data, error }) {
  if (error) throw new Error(`${error.code}: ${error.message}`);
  return data;
}

export const sha256Hex = (text) => crypto.createHash('sha256').update(text, 'utf8').digest('hex');

// An API key as the application makes one: prefix, 32 symbols, SHA-256 of the whole text.
export async function makeKey(user, scope, name = `key ${scope}`) {
  const alphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789';
  const key = `vrk_${[...crypto.randomBytes(32)].map((b) => alphabet[b % 57]).join('')}`;
  const id = must(await user.client.rpc('remote_create_key', { p_name: name, p_scope: scope, p_hash: sha256Hex(key), p_hint: key.slice(-4) }));
  return { id, key };
}

export function rigApi(path, key, init = {}) {
  return fetch(`${url}/functions/v1/rig-api${path}`, {
    ...init,
    headers: { Authorization: `Bearer ${key}`, apikey: anonKey, 'Content-Type': 'application/json', ...(init.headers ?? {}) },
  });
}

// Resolves with the first value of `next()` that satisfies `ok`, polling on an event-free
// path (used only where the protocol offers no event to wait on).
export async function eventually(next, ok, { tries = 200, everyMs = 25 } = {}) {
  for (let i = 0; i < tries; i++) {
    const v = await next();
    if (ok(v)) return v;
    await new Promise((r) => setTimeout(r, everyMs));
  }
  throw new Error('condition not reached');
}
