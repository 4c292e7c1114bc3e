import assert from 'node:assert/strict';
import { test } from 'node:test';
import { must, newUser, serviceClient } from './helpers.js';

const PROFILE_COLUMNS = 'id, anon_number, display_name, show_on_global, publish_profiles, show_device_names, show_profile_names, sync_app_settings';

test('profile row: at-most-one read, insert, duplicate insert is 23505, exact read, privacy update', async () => {
  const u = await newUser();
  const found = must(await u.client.from('profiles').select('id').eq('id', u.id).maybeSingle());
  assert.equal(found.id, u.id);
  const dup = await u.client.from('profiles').insert({ id: u.id });
  assert.equal(dup.error.code, '23505');

  const p = must(await u.client.from('profiles').select(PROFILE_COLUMNS).eq('id', u.id).single());
  assert.equal(p.display_name, null);
  assert.equal(typeof p.anon_number, 'number');
  assert.match(must(await u.client.rpc('my_friend_code')), /^[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{8}$/);

  must(await u.client.from('profiles').update({ show_on_global: false, sync_app_settings: true }).eq('id', u.id));
  const q = must(await u.client.from('profiles').select(PROFILE_COLUMNS).eq('id', u.id).single());
  assert.equal(q.show_on_global, false);
  assert.equal(q.sync_app_settings, true);
});

test('names, numbers and codes are the backend\'s: a user cannot set them', async () => {
  const u = await newUser();
  for (const change of [{ display_name: 'Boss' }, { anon_number: 1 }, { friend_code: 'AAAAAAAA' }]) {
    const { error } = await u.client.from('profiles').update(change).eq('id', u.id);
    assert.equal(error?.code, '42501', JSON.stringify(change));
  }
});

test('a missing row read exactly once is PGRST116; at most once gives null', async () => {
  const u = await newUser();
  const exact = await u.client.from('name_requests').select('status').eq('user_id', u.id).single();
  assert.equal(exact.error.code, 'PGRST116');
  assert.equal(exact.status, 406);
  const maybe = await u.client.from('name_requests').select('status').eq('user_id', u.id).maybeSingle();
  assert.deepEqual([maybe.data, maybe.error], [null, null]);
});

test('app settings: upsert on user_id, read back, replace, delete', async () => {
  const u = await newUser();
  const cols = 'auto_connect, low_battery_enabled, low_battery_threshold, low_battery_dismissed, advanced_stealth, native_promo_dismissed, tamsel_shown';
  const row = { user_id: u.id, auto_connect: true, low_battery_enabled: true, low_battery_threshold: 20, low_battery_dismissed: false,
    advanced_stealth: null, native_promo_dismissed: true, tamsel_shown: 'yes' };
  must(await u.client.from('app_settings').upsert(row, { onConflict: 'user_id' }));
  must(await u.client.from('app_settings').upsert({ ...row, low_battery_threshold: 35, tamsel_shown: 'no' }, { onConflict: 'user_id' }));
  const back = must(await u.client.from('app_settings').select(cols).eq('user_id', u.id).maybeSingle());
  assert.deepEqual(back, { auto_connect: true, low_battery_enabled: true, low_battery_threshold: 35, low_battery_dismissed: false,
    advanced_stealth: null, native_promo_dismissed: true, tamsel_shown: 'no' });
  const bad = await u.client.from('app_settings').upsert({ ...row, tamsel_shown: 'maybe' }, { onConflict: 'user_id' });
  assert.equal(bad.error.code, '23514');
  must(await u.client.from('app_settings').delete().eq('user_id', u.id));
  assert.equal(must(await u.client.from('app_settings').select(cols).eq('user_id', u.id).maybeSingle()), null);
});

test('devices: match creates once, find never creates, stats embed, nickname and share code, delete', async () => {
  const u = await newUser();
  const keys = { p_serial_key: 's:0123456789abcdef', p_name_key: 'fedcba9876543210', p_type: 'switch2' };
  assert.equal(must(await u.client.rpc('find_device', keys)), null);
  const id = must(await u.client.rpc('match_device', keys));
  assert.equal(must(await u.client.rpc('match_device', keys)), id);
  assert.equal(must(await u.client.rpc('find_device', { ...keys, p_name_key: null })), id);
  assert.equal(must(await u.client.rpc('find_device', { ...keys, p_type: 'switchgo' })), null);

  const select = 'id, device_type, nickname, share_code, profiles_updated_at, created_at, device_stats(total_cycles, total_seconds)';
  let rows = must(await u.client.from('devices').select(select).eq('user_id', u.id).order('created_at', { ascending: true }));
  assert.equal(rows.length, 1);
  assert.equal(rows[0].device_stats, null);

  must(await u.client.from('device_stats').upsert({ device_id: id, total_cycles: 120, most_in_day: 9, charge_cycles: 4, total_seconds: 3600,
    fav_temp: 480, fav_profile: 2, fav_hold: null }, { onConflict: 'device_id' }));
  must(await u.client.from('devices').update({ nickname: 'Desk rig' }).eq('id', id));
  const now = new Date().toISOString();
  must(await u.client.from('devices').update({ share_code: 'CODE-1', profiles_updated_at: now }).eq('id', id));
  rows = must(await u.client.from('devices').select(select).eq('user_id', u.id).order('created_at', { ascending: true }));
  assert.deepEqual(rows[0].device_stats, { total_cycles: 120, total_seconds: 3600 });
  assert.equal(rows[0].nickname, 'Desk rig');
  assert.equal(rows[0].share_code, 'CODE-1');
  assert.equal(new Date(rows[0].profiles_updated_at).toISOString(), now);

  const long = await u.client.from('devices').update({ nickname: 'x'.repeat(41) }).eq('id', id);
  assert.equal(long.error.code, '23514');

  must(await u.client.rpc('repair_device_stats', { p_device_id: id, p_total_cycles: 100, p_most_in_day: 5, p_charge_cycles: 3,
    p_total_seconds: 3000, p_fav_temp: null, p_fav_profile: null, p_fav_hold: null }));
  rows = must(await u.client.from('devices').select(select).eq('user_id', u.id));
  assert.deepEqual(rows[0].device_stats, { total_cycles: 100, total_seconds: 3000 });

  must(await u.client.from('devices').delete().eq('id', id));
  assert.deepEqual(must(await u.client.from('devices').select('id').eq('user_id', u.id)), []);
});

test('profile names: cleaned, cut to 20 code points, cleared by empty text, slots 1 to 5 only', async () => {
  const u = await newUser();
  const id = must(await u.client.rpc('match_device', { p_serial_key: 's:aa', p_name_key: null, p_type: 'switchgo' }));
  const cases = [
    [1, '  Morning\tlow\n temp ', 'Morning low temp'],
    [2, '\u202eevil\u202c name', 'evil name'],
    [3, 'ü'.repeat(25), 'ü'.repeat(20)],
    [4, '    ', null],
  ];
  for (const [slot, input, stored] of cases) {
    assert.equal(must(await u.client.rpc('set_profile_name', { p_device: id, p_slot: slot, p_name: input })), stored, input);
  }
  const rows = must(await u.client.from('device_profile_names').select('slot, name').eq('device_id', id).order('slot'));
  assert.deepEqual(rows, [{ slot: 1, name: 'Morning low temp' }, { slot: 2, name: 'evil name' }, { slot: 3, name: 'ü'.repeat(20) }]);
  must(await u.client.rpc('set_profile_name', { p_device: id, p_slot: 1, p_name: '' }));
  assert.equal(must(await u.client.from('device_profile_names').select('slot').eq('device_id', id)).length, 2);
  const bad = await u.client.rpc('set_profile_name', { p_device: id, p_slot: 6, p_name: 'x' });
  assert.ok(bad.error);
});

test('name requests: pending upsert replaces the old one; the operator approves or rejects', async () => {
  const u = await newUser();
  const cols = 'requested_name, status, reject_reason, created_at, reviewed_at';
  // The first write inserts (201); the second merges into it (200), naming user_id in its SET too.
  const first = await u.client.from('name_requests').upsert({ user_id: u.id, requested_name: 'First Try', status: 'pending' }, { onConflict: 'user_id' });
  const second = await u.client.from('name_requests').upsert({ user_id: u.id, requested_name: 'Second.Try', status: 'pending' }, { onConflict: 'user_id' });
  assert.deepEqual([first.error, first.status, second.error, second.status], [null, 201, null, 200]);
  let r = must(await u.client.from('name_requests').select(cols).eq('user_id', u.id).maybeSingle());
  assert.equal(r.requested_name, 'Second.Try');
  assert.equal(r.status, 'pending');

  const selfApprove = await u.client.from('name_requests').upsert({ user_id: u.id, requested_name: 'Second.Try', status: 'approved' }, { onConflict: 'user_id' });
  assert.equal(selfApprove.error.code, '42501');
  assert.ok((await u.client.rpc('review_name_request', { p_user: u.id, p_approve: true })).error, 'users cannot review');
  for (const bad of ['ab', 'two  spaces', 'no<tags>']) {
    const { error } = await u.client.from('name_requests').upsert({ user_id: u.id, requested_name: bad, status: 'pending' }, { onConflict: 'user_id' });
    assert.equal(error?.code, '23514', bad);
  }

  const operator = serviceClient();
  must(await operator.rpc('review_name_request', { p_user: u.id, p_approve: false, p_reason: 'Too close to a brand' }));
  r = must(await u.client.from('name_requests').select(cols).eq('user_id', u.id).maybeSingle());
  assert.deepEqual([r.status, r.reject_reason, Boolean(r.reviewed_at)], ['rejected', 'Too close to a brand', true]);

  must(await u.client.from('name_requests').upsert({ user_id: u.id, requested_name: 'Third Try', status: 'pending' }, { onConflict: 'user_id' }));
  r = must(await u.client.from('name_requests').select(cols).eq('user_id', u.id).maybeSingle());
  assert.deepEqual([r.status, r.reject_reason, r.reviewed_at], ['pending', null, null]);
  must(await operator.rpc('review_name_request', { p_user: u.id, p_approve: true }));
  const p = must(await u.client.from('profiles').select('display_name').eq('id', u.id).single());
  assert.equal(p.display_name, 'Third Try');
});

test('error codes the application handles: PGRST202, PGRST205, PGRST204', async () => {
  const u = await newUser();
  const noProc = await u.client.rpc('no_such_procedure', { p_x: 1 });
  assert.equal(noProc.error.code, 'PGRST202');
  const wrongParams = await u.client.rpc('find_device', { p_serial: 'x' });
  assert.equal(wrongParams.error.code, 'PGRST202');
  const noTable = await u.client.from('no_such_table').select('calls');
  assert.equal(noTable.error.code, 'PGRST205');
  const noColumn = await u.client.from('app_settings').upsert({ user_id: u.id, bogus: 1 }, { onConflict: 'user_id' });
  assert.equal(noColumn.error.code, 'PGRST204');
});

test('remote usage reads today\'s count for the user, none before the first call', async () => {
  const u = await newUser();
  const today = new Date().toISOString().slice(0, 10);
  const { data, error } = await u.client.from('remote_usage').select('calls').eq('user_id', u.id).eq('day', today).maybeSingle();
  assert.deepEqual([data, error], [null, null]);
});

test('reads run read only: a procedure that writes fails through GET as on the hosted service', async () => {
  const u = await newUser();
  const viaGet = await u.client.rpc('my_channel', {}, { get: true });
  assert.deepEqual([viaGet.status, viaGet.error?.code], [405, '25006']);
  assert.match(must(await u.client.rpc('my_channel')), /^[0-9a-f]{64}$/);
});
