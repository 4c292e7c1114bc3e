import assert from 'node:assert/strict';
import { test } from 'node:test';
import { allowTime, must, newUser, serviceClient } from './helpers.js';

const code = async (u) => must(await u.client.rpc('my_friend_code'));
const lists = async (u) => must(await u.client.rpc('list_friends'));

test('request, accept and unfriend; an accepted friendship reads "outgoing" to both', async () => {
  const [a, b] = await Promise.all([newUser(), newUser()]);
  const rows = must(await a.client.rpc('request_friend', { p_code: ` ${(await code(b)).toLowerCase()} ` }));
  assert.match(rows[0].name, /^Anonymous #\d+$/);
  assert.deepEqual((await lists(a)).map((r) => [r.other_id, r.status, r.direction]), [[b.id, 'pending', 'outgoing']]);
  assert.deepEqual((await lists(b)).map((r) => [r.other_id, r.status, r.direction]), [[a.id, 'pending', 'incoming']]);

  must(await b.client.rpc('accept_friend', { p_requester: a.id }));
  assert.deepEqual((await lists(a)).map((r) => [r.status, r.direction]), [['accepted', 'outgoing']]);
  assert.deepEqual((await lists(b)).map((r) => [r.status, r.direction]), [['accepted', 'outgoing']]);

  must(await b.client.rpc('unfriend', { p_other: a.id }));
  assert.deepEqual(await lists(a), []);
  assert.deepEqual(await lists(b), []);
});

test('asking back accepts; own, unknown and repeated codes behave', async () => {
  const [a, b] = await Promise.all([newUser(), newUser()]);
  must(await a.client.rpc('request_friend', { p_code: await code(b) }));
  must(await a.client.rpc('request_friend', { p_code: await code(b) }));
  const back = must(await b.client.rpc('request_friend', { p_code: await code(a) }));
  assert.equal(back[0].status, 'accepted');
  assert.equal((await lists(a)).length, 1);
  assert.ok((await a.client.rpc('request_friend', { p_code: await code(a) })).error);
  assert.ok((await a.client.rpc('request_friend', { p_code: 'ZZZZZZZZ' })).error);
  assert.ok((await a.client.rpc('accept_friend', { p_requester: (await newUser()).id })).error);
});

test('friends\' devices follow each owner\'s privacy choices', async () => {
  const [me, open, hidden, stranger] = await Promise.all([newUser(), newUser(), newUser(), newUser()]);
  for (const u of [open, hidden]) {
    must(await me.client.rpc('request_friend', { p_code: await code(u) }));
    must(await u.client.rpc('accept_friend', { p_requester: me.id }));
  }
  const rig = async (u, serial) => {
    const id = must(await u.client.rpc('match_device', { p_serial_key: serial, p_name_key: null, p_type: 'switchgo' }));
    must(await u.client.from('devices').update({ nickname: 'Named rig', share_code: 'SHARE' }).eq('id', id));
    must(await u.client.from('device_stats').upsert({ device_id: id, total_cycles: 7, most_in_day: 1, charge_cycles: 0, total_seconds: 70 }, { onConflict: 'device_id' }));
    must(await u.client.rpc('set_profile_name', { p_device: id, p_slot: 3, p_name: 'Third' }));
    return id;
  };
  const openRig = await rig(open, 's:open');
  await rig(hidden, 's:hidden');
  await rig(stranger, 's:stranger');
  must(await open.client.from('profiles').update({ show_device_names: true, show_profile_names: true }).eq('id', open.id));
  must(await hidden.client.from('profiles').update({ show_device_names: false, show_profile_names: false }).eq('id', hidden.id));

  let rows = must(await me.client.rpc('list_friend_devices'));
  const byOwner = Object.fromEntries(rows.map((r) => [r.owner_id, r]));
  assert.deepEqual(Object.keys(byOwner).sort(), [open.id, hidden.id].sort());
  assert.deepEqual(byOwner[open.id], { ...byOwner[open.id], device_id: openRig, device_type: 'switchgo', nickname: 'Named rig',
    total_cycles: 7, total_seconds: 70, share_code: 'SHARE', profile_names: [null, null, 'Third', null, null] });
  assert.equal(byOwner[hidden.id].nickname, null);
  assert.equal(byOwner[hidden.id].profile_names, null);

  must(await hidden.client.from('profiles').update({ publish_profiles: false }).eq('id', hidden.id));
  rows = must(await me.client.rpc('list_friend_devices'));
  assert.deepEqual(rows.map((r) => r.owner_id), [open.id]);
});

test('a friend\'s rig list follows later uploads, renames and removals', async () => {
  const [me, friend] = await Promise.all([newUser(), newUser()]);
  must(await me.client.rpc('request_friend', { p_code: await code(friend) }));
  must(await friend.client.rpc('accept_friend', { p_requester: me.id }));
  must(await friend.client.from('profiles').update({ show_device_names: true }).eq('id', friend.id));
  const match = async (serial, nameKey = null) =>
    must(await friend.client.rpc('match_device', { p_serial_key: serial, p_name_key: nameKey, p_type: 'switch2' }));
  const upload = async (id, cycles) => must(await friend.client.from('device_stats').upsert(
    { device_id: id, total_cycles: cycles, most_in_day: 0, charge_cycles: 0, total_seconds: cycles * 10 }, { onConflict: 'device_id' }));
  const name = async (id, slot, text) => must(await friend.client.rpc('set_profile_name', { p_device: id, p_slot: slot, p_name: text }));
  const seen = async () => must(await me.client.rpc('list_friend_devices'))
    .map((r) => [r.device_id, r.nickname, r.total_cycles, r.total_seconds, r.profile_names, r.share_code]);
  const blank = [null, null, null, null, null];

  const first = await match('s:first');
  const second = await match('s:second');
  assert.deepEqual(await seen(), [[first, null, 0, 0, blank, null], [second, null, 0, 0, blank, null]], 'new rigs show zeros');

  await upload(first, 5);
  await upload(first, 9);
  must(await friend.client.from('devices').update({ nickname: 'Desk', share_code: 'CODE1' }).eq('id', first));
  await name(first, 1, 'One');
  await name(first, 5, 'Five');
  await name(first, 1, '');
  await name(first, 5, 'Fifth');
  await match('s:first', 'name-key');
  must(await friend.client.rpc('repair_device_stats', { p_device_id: second, p_total_cycles: 3, p_most_in_day: 0, p_charge_cycles: 0,
    p_total_seconds: 30, p_fav_temp: null, p_fav_profile: null, p_fav_hold: null }));
  assert.deepEqual(await seen(), [[first, 'Desk', 9, 90, [null, null, null, null, 'Fifth'], 'CODE1'], [second, null, 3, 30, blank, null]]);

  must(await friend.client.from('device_stats').delete().eq('device_id', first));
  must(await friend.client.from('devices').delete().eq('id', second));
  assert.deepEqual(await seen(), [[first, 'Desk', 0, 0, [null, null, null, null, 'Fifth'], 'CODE1']]);
});

test('leaderboard: windows and scopes, hidden people, per-device rows, daily gains', async () => {
  const [me, friend, shy, other] = await Promise.all([newUser(), newUser(), newUser(), newUser()]);
  must(await me.client.rpc('request_friend', { p_code: await code(friend) }));
  must(await friend.client.rpc('accept_friend', { p_requester: me.id }));
  must(await shy.client.from('profiles').update({ show_on_global: false }).eq('id', shy.id));
  const upload = async (u, serial, type, cycles, seconds) => {
    const id = must(await u.client.rpc('match_device', { p_serial_key: serial, p_name_key: null, p_type: type }));
    must(await u.client.from('device_stats').upsert({ device_id: id, total_cycles: cycles, most_in_day: 0, charge_cycles: 0, total_seconds: seconds }, { onConflict: 'device_id' }));
    return id;
  };
  // First snapshots: lifetime counts them, the weekly board starts from them.
  const m1 = await upload(me, 's:m1', 'switch2', 1000, 50000);
  const m2 = await upload(me, 's:m2', 'switchgo', 500, 20000);
  await upload(friend, 's:f1', 'switch2', 5000, 90000);
  await upload(shy, 's:s1', 'switch2', 9000, 99000);
  const o1 = await upload(other, 's:o1', 'switch2', 3000, 10000);
  // Growth an hour after the first snapshot.
  await allowTime(m1);
  await allowTime(o1);
  await upload(me, 's:m1', 'switch2', 1040, 51000);
  await upload(other, 's:o1', 'switch2', 3010, 10100);

  const board = async (w, s) => must(await me.client.rpc('get_leaderboard', { p_window: w, p_scope: s, p_limit: 100 }));
  const friends = await board('lifetime', 'friends');
  assert.deepEqual(friends.map((r) => [r.user_id, Number(r.cycles), r.is_me]), [[friend.id, 5000, false], [me.id, 1540, true]]);
  const mine = friends[1];
  assert.deepEqual(mine.device_types, ['switch2', 'switchgo']);
  assert.deepEqual(mine.devices.map((d) => [d.type, Number(d.cycles), Number(d.seconds)]), [['switch2', 1040, 51000], ['switchgo', 500, 20000]]);
  assert.equal(mine.freshness, 'fresh');

  const global = (await board('lifetime', 'global')).map((r) => r.user_id);
  assert.ok(global.includes(me.id) && global.includes(other.id));
  assert.ok(!global.includes(shy.id), 'people who chose not to appear stay off the global board');

  const weekly = await board('weekly', 'friends');
  assert.deepEqual(weekly.map((r) => [r.user_id, Number(r.cycles), Number(r.seconds)]), [[me.id, 40, 1000]]);
  assert.deepEqual(weekly[0].devices.map((d) => [d.type, Number(d.cycles), Number(d.seconds)]), [['switch2', 40, 1000], ['switchgo', 0, 0]],
    'each rig shows its own gain this week');
  const monthly = (await board('monthly', 'global')).filter((r) => [me.id, other.id].includes(r.user_id));
  assert.deepEqual(monthly.map((r) => [r.user_id, Number(r.cycles)]), [[me.id, 40], [other.id, 10]]);

  // A repair sets the lifetime numbers without a gain; a removed rig leaves the boards.
  must(await me.client.rpc('repair_device_stats', { p_device_id: m2, p_total_cycles: 450, p_most_in_day: 0, p_charge_cycles: 0,
    p_total_seconds: 19000, p_fav_temp: null, p_fav_profile: null, p_fav_hold: null }));
  must(await me.client.from('devices').delete().eq('id', m1));
  const mineNow = async (w) => (await board(w, 'friends')).filter((r) => r.is_me).map((r) => [Number(r.cycles), Number(r.seconds)]);
  assert.deepEqual(await mineNow('lifetime'), [[450, 19000]]);
  assert.deepEqual(await mineNow('weekly'), [[0, 0]]);

  for (const [w, s] of [['yearly', 'global'], ['weekly', 'everyone']]) {
    assert.ok((await me.client.rpc('get_leaderboard', { p_window: w, p_scope: s, p_limit: 10 })).error, `${w}/${s}`);
  }
});

test('deleting the account removes the profile, rigs, stats, friendships and board entries', async () => {
  const [gone, friend] = await Promise.all([newUser(), newUser()]);
  must(await gone.client.rpc('request_friend', { p_code: await code(friend) }));
  must(await friend.client.rpc('accept_friend', { p_requester: gone.id }));
  const id = must(await gone.client.rpc('match_device', { p_serial_key: 's:gone', p_name_key: null, p_type: 'switch2' }));
  must(await gone.client.from('device_stats').upsert({ device_id: id, total_cycles: 1, most_in_day: 1, charge_cycles: 0, total_seconds: 1 }, { onConflict: 'device_id' }));
  must(await gone.client.rpc('delete_my_account'));

  const service = serviceClient();
  for (const [table, col, value] of [['profiles', 'id', gone.id], ['devices', 'user_id', gone.id], ['device_stats', 'device_id', id],
    ['device_daily', 'user_id', gone.id], ['friendships', 'requester', gone.id]]) {
    assert.deepEqual(must(await service.from(table).select(col).eq(col, value)), [], table);
  }
  assert.deepEqual(await lists(friend), []);
  const board = must(await friend.client.rpc('get_leaderboard', { p_window: 'lifetime', p_scope: 'global', p_limit: 500 }));
  assert.ok(!board.some((r) => r.user_id === gone.id));
  const signIn = await gone.client.auth.signInWithPassword({ email: gone.email, password: gone.password });
  assert.match(signIn.error.message, /invalid login credentials/i);
});

test('codes that match nobody: 20 an hour, then every request is refused; found codes never count', async () => {
  const [guesser, friend, other] = await Promise.all([newUser(), newUser(), newUser()]);
  const ask = (u, c) => u.client.rpc('request_friend', { p_code: c });
  const wrong = (i) => `ZZZZZZ${'23456789ABCDEFGHJKMNPQRSTUVWXYZ'[i % 31]}${'23456789'[i % 8]}`;
  for (let i = 0; i < 19; i++) {
    const miss = await ask(guesser, wrong(i));
    assert.deepEqual([miss.status, miss.error?.code, miss.error?.message], [400, 'P0001', 'Nobody has that code. Check it and try again.']);
  }
  must(await ask(guesser, await code(friend)));
  must(await ask(guesser, await code(friend)));
  // The 20th miss and a few more at once: exactly one more miss is counted.
  const burst = await Promise.all([0, 1, 2, 3].map((i) => ask(guesser, wrong(20 + i))));
  assert.deepEqual(burst.map((r) => r.error?.message).sort(), ['Nobody has that code. Check it and try again.',
    ...Array(3).fill('Too many codes that matched nobody. Try again in an hour.')]);
  const found = await ask(guesser, await code(other));
  assert.equal(found.error?.message, 'Too many codes that matched nobody. Try again in an hour.', 'a valid code is refused too');
  assert.equal((await lists(other)).length, 0);
  must(await ask(other, await code(friend)));
});

test('two people asking each other at the same moment become friends', async () => {
  const [a, b] = await Promise.all([newUser(), newUser()]);
  const [codeA, codeB] = await Promise.all([code(a), code(b)]);
  const both = await Promise.all([a.client.rpc('request_friend', { p_code: codeB }), b.client.rpc('request_friend', { p_code: codeA })]);
  assert.deepEqual(both.map((r) => r.error), [null, null]);
  assert.deepEqual((await lists(a)).map((r) => [r.other_id, r.status]), [[b.id, 'accepted']]);
  assert.deepEqual((await lists(b)).map((r) => [r.other_id, r.status]), [[a.id, 'accepted']]);
  assert.ok(both.some((r) => r.data[0].status === 'accepted'), 'the later request answers "accepted"');
});
