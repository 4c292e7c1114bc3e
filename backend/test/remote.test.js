import assert from 'node:assert/strict';
import { test } from 'node:test';
import { makeKey, must, newUser, onStandIn, rigApi, runScheduledJob, serviceClient, sha256Hex } from './helpers.js';

const ACTIVITY = 'id, key_name, action, args, status, error, created_at, finished_at';

test('keys: made with hash and hint, listed oldest first, revoked keys leave the list; at most 10 active', async () => {
  const u = await newUser();
  const badScope = await u.client.rpc('remote_create_key', { p_name: 'x', p_scope: 'admin', p_hash: 'b'.repeat(64), p_hint: 'bbbb' });
  assert.equal(badScope.error.code, '23514');
  const made = [];
  for (let i = 0; i < 10; i++) made.push(await makeKey(u, ['read', 'settings', 'fire'][i % 3], `key ${i}`));
  const list = must(await u.client.from('remote_api_keys').select('id, name, key_hint, scope, created_at, last_used_at, revoked_at').is('revoked_at', null).order('created_at', { ascending: true }));
  assert.deepEqual(list.map((k) => k.id), made.map((k) => k.id));
  assert.equal(list[0].key_hint, made[0].key.slice(-4));
  assert.equal(list[0].last_used_at, null);
  const eleventh = await u.client.rpc('remote_create_key', { p_name: 'one more', p_scope: 'read', p_hash: sha256Hex(String(Math.random())), p_hint: 'aaaa' });
  assert.equal(eleventh.error.message, "That's the limit of 10. Delete one to make another.");
  must(await u.client.rpc('remote_revoke_key', { p_id: made[0].id }));
  const after = must(await u.client.from('remote_api_keys').select('id').is('revoked_at', null));
  assert.equal(after.length, 9);
  must(await u.client.rpc('remote_create_key', { p_name: 'one more', p_scope: 'read', p_hash: sha256Hex(String(Math.random())), p_hint: 'aaaa' }));
});

// The service key plays the function's part to queue commands directly.
async function queue(u, n, key, createdAgoMs = 0) {
  const created = new Date(Date.now() - createdAgoMs).toISOString();
  const rows = Array.from({ length: n }, (_, i) => ({ user_id: u.id, key_id: key?.id ?? null, key_name: key ? 'queued' : null,
    action: 'set_temperature', args: { temp: 400 + (i % 50) }, created_at: created }));
  return must(await serviceClient().from('remote_commands').insert(rows).select('id')).map((r) => r.id);
}

test('1000 commands claimed by four concurrent claimers: each exactly once', async () => {
  const u = await newUser();
  const won = [[], [], [], []];
  // In batches of 50, so that each batch is claimed well within the claim window even on a busy
  // machine running other test files alongside.
  for (let batch = 0; batch < 20; batch++) {
    const ids = await queue(u, 50);
    await Promise.all(won.map(async (mine, c) => {
      // Each claimer walks the whole batch from a different starting point.
      for (let i = 0; i < ids.length; i++) {
        const rows = must(await u.client.rpc('remote_claim', { p_id: ids[(i + c * 13) % ids.length] }));
        if (rows.length) mine.push(rows[0].id);
      }
    }));
  }
  const all = won.flat();
  assert.equal(all.length, 1000);
  assert.equal(new Set(all).size, 1000);
  assert.ok(won.every((w) => w.length > 0), 'all four claimers took part');
});

test('claim answers the row; finish records the outcome; a second claim gets nothing', async () => {
  const u = await newUser();
  const key = await makeKey(u, 'settings', 'Home Assistant');
  const [ok, refused] = await queue(u, 2, key);
  const claimed = must(await u.client.rpc('remote_claim', { p_id: ok }));
  assert.deepEqual([claimed[0].id, claimed[0].action, claimed[0].key_name, claimed[0].args], [ok, 'set_temperature', 'queued', { temp: 400 }]);
  assert.deepEqual(must(await u.client.rpc('remote_claim', { p_id: ok })), []);
  must(await u.client.rpc('remote_finish', { p_id: ok, p_ok: true, p_result: { temp: 400 }, p_error: null }));
  must(await u.client.rpc('remote_claim', { p_id: refused }));
  must(await u.client.rpc('remote_finish', { p_id: refused, p_ok: false, p_result: null, p_error: 'Not heating.' }));

  const other = await newUser();
  const [theirs] = await queue(other, 1);
  assert.deepEqual(must(await u.client.rpc('remote_claim', { p_id: theirs })), [], 'nobody claims another user\'s command');

  const activity = must(await u.client.from('remote_commands').select(ACTIVITY).order('created_at', { ascending: false }).limit(50));
  const byId = Object.fromEntries(activity.map((r) => [r.id, r]));
  assert.deepEqual([byId[ok].status, byId[refused].status, byId[refused].error], ['done', 'failed', 'Not heating.']);
  assert.ok(byId[ok].finished_at);
  assert.ok(activity.every((r) => r.id !== theirs));

  must(await u.client.rpc('remote_revoke_key', { p_id: key.id }));
  const renamed = must(await u.client.from('remote_commands').select('key_name').eq('id', ok).single());
  assert.equal(renamed.key_name, null, 'a deleted key\'s commands show no name');
});

test('pending commands not claimed in time expire and are never run late; after 15 minutes they are gone', async () => {
  const u = await newUser();
  const [fresh] = await queue(u, 1);
  const [late] = await queue(u, 1, null, 11000);
  const [old] = await queue(u, 1, null, 16 * 60 * 1000);
  const since = new Date(Date.now() - 6000).toISOString();
  const pending = must(await u.client.from('remote_commands').select('id').eq('status', 'pending').gt('created_at', since).order('created_at', { ascending: true }).limit(10));
  assert.deepEqual(pending.map((r) => r.id), [fresh]);

  assert.deepEqual(must(await u.client.rpc('remote_claim', { p_id: late })), []);
  must(await u.client.rpc('remote_publish_state', { p_enabled: true, p_state: {} }));
  const rows = must(await u.client.from('remote_commands').select('id, status, finished_at'));
  const byId = Object.fromEntries(rows.map((r) => [r.id, r]));
  assert.equal(byId[late].status, 'expired');
  assert.ok(byId[late].finished_at);
  assert.equal(byId[fresh].status, 'pending');
  assert.equal(byId[old], undefined);
});

test('the scheduled housekeeping expires and removes commands with no client running', { skip: !onStandIn && 'needs the stand-in\'s hooks' }, async () => {
  const u = await newUser();
  const [fresh] = await queue(u, 1);
  const [late] = await queue(u, 1, null, 11000);
  const [old] = await queue(u, 1, null, 16 * 60 * 1000);
  const job = await runScheduledJob('remote-housekeeping');
  assert.deepEqual(job, { schedule: '* * * * *', active: true });
  const rows = must(await serviceClient().from('remote_commands').select('id, status').in('id', [fresh, late, old]));
  assert.deepEqual(Object.fromEntries(rows.map((r) => [r.id, r.status])), { [fresh]: 'pending', [late]: 'expired' });
});

test('state publishing and the channel token', async () => {
  const u = await newUser();
  const token = must(await u.client.rpc('my_channel'));
  assert.match(token, /^[0-9a-f]{64}$/);
  assert.equal(must(await u.client.rpc('my_channel')), token);
  must(await u.client.rpc('remote_publish_state', { p_enabled: true, p_state: { connected: true, target_temp: 480 } }));
  const state = must(await u.client.from('remote_state').select('enabled, state').eq('user_id', u.id).single());
  assert.deepEqual(state, { enabled: true, state: { connected: true, target_temp: 480 } });
  assert.ok((await u.client.rpc('remote_publish_state', { p_enabled: true, p_state: [1, 2] })).error);
});
