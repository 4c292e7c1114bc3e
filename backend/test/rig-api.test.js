import assert from 'node:assert/strict';
import { test } from 'node:test';
import { commandWaitMs, makeKey, must, newUser, rigApi, serviceClient } from './helpers.js';

// A user with the cloud remote on and one key of each scope.
async function remoteUser() {
  const u = await newUser();
  must(await u.client.rpc('remote_publish_state', { p_enabled: true, p_state: { connected: true, target_temp: 480 } }));
  u.keys = { read: await makeKey(u, 'read'), settings: await makeKey(u, 'settings'), fire: await makeKey(u, 'fire') };
  return u;
}

// Plays the application: claims each command announced on the user's row-change channel and
// finishes it with `outcome(row)`.
async function runApp(u, outcome) {
  const channel = u.client.channel(`remote-${u.id}`);
  await new Promise((resolve, reject) => {
    channel.on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'remote_commands', filter: `user_id=eq.${u.id}` }, async (ev) => {
      const rows = must(await u.client.rpc('remote_claim', { p_id: ev.new.id }));
      if (!rows.length) return;
      const o = outcome(rows[0]);
      must(await u.client.rpc('remote_finish', { p_id: rows[0].id, p_ok: o.ok, p_result: o.result ?? null, p_error: o.error ?? null }));
    }).subscribe((status) => (status === 'SUBSCRIBED' ? resolve() : status === 'CHANNEL_ERROR' && reject(new Error(status))));
  });
  return async () => {
    await u.client.removeChannel(channel);
    u.client.realtime.disconnect();
  };
}

test('GET /v1/state answers the last published snapshot and sets last_used_at', async () => {
  const u = await remoteUser();
  const res = await rigApi('/v1/state', u.keys.read.key);
  assert.equal(res.status, 200);
  const body = await res.json();
  assert.deepEqual([body.online, body.state], [true, { connected: true, target_temp: 480 }]);
  const key = must(await u.client.from('remote_api_keys').select('last_used_at').eq('id', u.keys.read.id).single());
  assert.ok(key.last_used_at);
  const usage = must(await u.client.from('remote_usage').select('calls').eq('user_id', u.id).eq('day', new Date().toISOString().slice(0, 10)).maybeSingle());
  assert.equal(usage.calls, 1);
});

test('POST /v1/command is queued, run by the app and answered with its outcome', async () => {
  const u = await remoteUser();
  const stop = await runApp(u, (row) => (row.args?.temp > 450 ? { ok: false, error: 'Too hot for this test.' } : { ok: true, result: { target_temp: row.args.temp } }));
  try {
    const ok = await rigApi('/v1/command', u.keys.settings.key, { method: 'POST', body: JSON.stringify({ action: 'set_temperature', args: { temp: 420 } }) });
    assert.equal(ok.status, 200);
    assert.deepEqual((await ok.json()).result, { target_temp: 420 });
    const refused = await rigApi('/v1/command', u.keys.fire.key, { method: 'POST', body: JSON.stringify({ action: 'set_temperature', args: { temp: 500 } }) });
    assert.equal(refused.status, 400);
    assert.equal((await refused.json()).error, 'Too hot for this test.');
  } finally {
    await stop();
  }
  const rows = must(await u.client.from('remote_commands').select('action, status, key_name').order('created_at', { ascending: true }));
  assert.deepEqual(rows.map((r) => [r.status, r.key_name]), [['done', 'key settings'], ['failed', 'key fire']]);
});

test('scopes: read sends nothing, only fire starts a session', async () => {
  const u = await remoteUser();
  const cases = [
    ['read', 'set_temperature', 403],
    ['read', 'start', 403],
    ['settings', 'start', 403],
  ];
  for (const [scope, action, status] of cases) {
    const res = await rigApi('/v1/command', u.keys[scope].key, { method: 'POST', body: JSON.stringify({ action, args: {} }) });
    assert.equal(res.status, status, `${scope} ${action}`);
    assert.ok((await res.json()).error);
  }
  assert.deepEqual(must(await u.client.from('remote_commands').select('id')), [], 'nothing was queued');
});

test('refusals: no key, unknown key, revoked key, remote off, bad bodies, wrong routes', async () => {
  const u = await remoteUser();
  must(await u.client.rpc('remote_revoke_key', { p_id: u.keys.fire.id }));
  const post = (body) => ({ method: 'POST', body });
  const cases = [
    ['/v1/state', 'vrk_unknown', {}, 401],
    ['/v1/state', u.keys.fire.key, {}, 401],
    ['/v1/command', u.keys.settings.key, post('not json'), 400],
    ['/v1/command', u.keys.settings.key, post(JSON.stringify({ args: {} })), 400],
    ['/v1/command', u.keys.settings.key, post(JSON.stringify({ action: 'set_temperature', args: [1] })), 400],
    ['/v1/command', u.keys.settings.key, post(JSON.stringify({ action: 'DROP TABLE', args: {} })), 400],
    ['/v1/nothing', u.keys.settings.key, {}, 404],
    ['/v1/state', u.keys.settings.key, post('{}'), 405],
  ];
  for (const [path, key, init, status] of cases) {
    const res = await rigApi(path, key, init);
    assert.equal(res.status, status, `${path} ${init.body ?? ''}`);
    assert.equal(typeof (await res.json()).error, 'string');
  }
  const noKey = await fetch(`${process.env.SUPABASE_URL}/functions/v1/rig-api/v1/state`);
  assert.equal(noKey.status, 401);

  must(await u.client.rpc('remote_publish_state', { p_enabled: false, p_state: {} }));
  const off = await rigApi('/v1/state', u.keys.read.key);
  assert.equal(off.status, 403);
  assert.equal((await off.json()).error, 'Remote control is turned off in the app.');
});

test('a command nobody takes times out with 504 and is marked missed', { timeout: commandWaitMs + 20000 }, async () => {
  const u = await remoteUser();
  const res = await rigApi('/v1/command', u.keys.settings.key, { method: 'POST', body: JSON.stringify({ action: 'stop' }) });
  assert.equal(res.status, 504);
  const rows = must(await u.client.from('remote_commands').select('status'));
  assert.deepEqual(rows, [{ status: 'expired' }]);
});

test('the cap of 500 calls a day is exact under 50 concurrent calls', async () => {
  const u = await remoteUser();
  const today = new Date().toISOString().slice(0, 10);
  must(await serviceClient().from('remote_usage').upsert({ user_id: u.id, day: today, calls: 480 }, { onConflict: 'user_id,day' }));
  const statuses = await Promise.all(Array.from({ length: 50 }, () => rigApi('/v1/state', u.keys.read.key).then(async (r) => {
    await r.body?.cancel();
    return r.status;
  })));
  assert.equal(statuses.filter((s) => s === 200).length, 20);
  assert.equal(statuses.filter((s) => s === 429).length, 30);
  const usage = must(await u.client.from('remote_usage').select('calls').eq('user_id', u.id).eq('day', today).single());
  assert.equal(usage.calls, 500);
  const more = await rigApi('/v1/state', u.keys.read.key);
  assert.equal(more.status, 429);
  assert.match((await more.json()).error, /Daily limit of 500/);
});
