import assert from 'node:assert/strict';
import { before, test } from 'node:test';
import { anonClient, makeKey, must, newUser } from './helpers.js';

// Alice and Bob are friends; Carol is a stranger to both. Each has a rig, settings, a name
// request, a key and a command, so that every table holds a row of each.
let alice;
let bob;
let carol;
const rigs = {};

async function populate(u, serial) {
  const id = must(await u.client.rpc('match_device', { p_serial_key: serial, p_name_key: null, p_type: 'switch2' }));
  must(await u.client.from('device_stats').upsert({ device_id: id, total_cycles: 10, most_in_day: 1, charge_cycles: 1, total_seconds: 60 }, { onConflict: 'device_id' }));
  must(await u.client.rpc('set_profile_name', { p_device: id, p_slot: 1, p_name: 'Secret name' }));
  must(await u.client.from('app_settings').upsert({ user_id: u.id, auto_connect: true }, { onConflict: 'user_id' }));
  must(await u.client.from('name_requests').upsert({ user_id: u.id, requested_name: 'Wanted Name', status: 'pending' }, { onConflict: 'user_id' }));
  await makeKey(u, 'fire');
  must(await u.client.rpc('remote_publish_state', { p_enabled: true, p_state: { connected: true } }));
  return id;
}

before(async () => {
  [alice, bob, carol] = await Promise.all([newUser(), newUser(), newUser()]);
  rigs.alice = await populate(alice, 's:alice');
  rigs.bob = await populate(bob, 's:bob');
  rigs.carol = await populate(carol, 's:carol');
  must(await alice.client.rpc('request_friend', { p_code: must(await bob.client.rpc('my_friend_code')) }));
  must(await bob.client.rpc('accept_friend', { p_requester: alice.id }));
});

const OWNED = [
  ['profiles', 'id', 'id'],
  ['app_settings', 'user_id', 'user_id'],
  ['devices', 'user_id', 'id'],
  ['name_requests', 'user_id', 'user_id'],
  ['remote_api_keys', 'user_id', 'id'],
  ['remote_state', 'user_id', 'user_id'],
  ['device_daily', 'user_id', 'device_id'],
];

test('nobody reads another user\'s rows, friends included; each reads their own', async () => {
  for (const [table, owner, col] of OWNED) {
    for (const reader of [alice, bob]) {
      const rows = must(await reader.client.from(table).select(col));
      assert.ok(rows.length >= 1, `${table}: own rows visible`);
      const all = must(await reader.client.from(table).select(`${col}, ${owner}`));
      assert.ok(all.every((r) => r[owner] === reader.id), `${table}: only own rows`);
    }
  }
  for (const [table, key, id] of [['device_stats', 'device_id', rigs.bob], ['device_profile_names', 'device_id', rigs.bob]]) {
    assert.deepEqual(must(await alice.client.from(table).select(key).eq(key, id)), [], table);
  }
  const cards = await alice.client.from('device_cards').select('device_id, nickname');
  assert.ok(cards.error || cards.data.length === 0, 'friends\' rig cards are read only through list_friend_devices');
});

test('changes to another user\'s rows change nothing', async () => {
  const attempts = [
    () => alice.client.from('profiles').update({ show_on_global: false }).eq('id', bob.id),
    () => alice.client.from('devices').update({ nickname: 'mine now' }).eq('id', rigs.bob),
    () => alice.client.from('devices').delete().eq('id', rigs.bob),
    () => alice.client.from('app_settings').delete().eq('user_id', bob.id),
    () => alice.client.from('device_stats').update({ total_cycles: 999 }).eq('device_id', rigs.bob),
  ];
  for (const attempt of attempts) await attempt();
  const own = must(await bob.client.from('devices').select('nickname, device_stats(total_cycles)').eq('id', rigs.bob).single());
  assert.deepEqual(own, { nickname: null, device_stats: { total_cycles: 10 } });
  assert.equal(must(await bob.client.from('profiles').select('show_on_global').eq('id', bob.id).single()).show_on_global, true);
  assert.equal(must(await bob.client.from('app_settings').select('user_id').eq('user_id', bob.id)).length, 1);
});

test('writes into another user\'s name are refused', async () => {
  const attempts = [
    ['app_settings', () => alice.client.from('app_settings').insert({ user_id: carol.id, auto_connect: false })],
    ['device_stats', () => alice.client.from('device_stats').upsert({ device_id: rigs.carol, total_cycles: 1, total_seconds: 1 }, { onConflict: 'device_id' })],
    ['profiles', () => alice.client.from('profiles').insert({ id: carol.id })],
    ['name_requests', () => alice.client.from('name_requests').insert({ user_id: carol.id, requested_name: 'Hijack', status: 'pending' })],
  ];
  for (const [name, attempt] of attempts) {
    const { error } = await attempt();
    assert.ok(error && ['42501', '23505'].includes(error.code), `${name}: ${error?.code}`);
  }
  for (const [proc, args] of [
    ['set_profile_name', { p_device: rigs.carol, p_slot: 2, p_name: 'x' }],
    ['repair_device_stats', { p_device_id: rigs.carol, p_total_cycles: 1, p_most_in_day: 0, p_charge_cycles: 0, p_total_seconds: 1, p_fav_temp: null, p_fav_profile: null, p_fav_hold: null }],
  ]) {
    assert.ok((await alice.client.rpc(proc, args)).error, proc);
  }
});

test('anonymous callers see nothing private and call no procedure', async () => {
  const anon = anonClient();
  for (const [table, , col] of [...OWNED, ['device_stats', null, 'device_id'], ['remote_commands', null, 'id'], ['friendships', null, 'requester'], ['device_cards', null, 'device_id']]) {
    const { data, error } = await anon.from(table).select(col);
    assert.ok(error || data.length === 0, table);
  }
  for (const proc of ['my_friend_code', 'list_friends', 'list_friend_devices', 'my_channel']) {
    const { error } = await anon.rpc(proc);
    assert.ok(error, proc);
  }
  assert.ok((await anon.rpc('get_leaderboard', { p_window: 'lifetime', p_scope: 'global', p_limit: 10 })).error);
});

test('an API key\'s hash is never read back', async () => {
  const { error } = await alice.client.from('remote_api_keys').select('key_hash');
  assert.equal(error.code, '42501');
  const keys = must(await alice.client.from('remote_api_keys').select('id, name, key_hint, scope, created_at, last_used_at, revoked_at').is('revoked_at', null).order('created_at'));
  assert.equal(keys.length, 1);
});
