// What the boards count of uploaded stats: the rules that keep them from being forged.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { allowTime, must, newUser } from './helpers.js';

async function rigOf(u, serial = 's:board') {
  return must(await u.client.rpc('match_device', { p_serial_key: serial, p_name_key: null, p_type: 'switch2' }));
}
const upload = (u, id, cycles, seconds) => u.client.from('device_stats')
  .upsert({ device_id: id, total_cycles: cycles, most_in_day: 0, charge_cycles: 0, total_seconds: seconds }, { onConflict: 'device_id' });
const repair = (u, id, cycles, seconds) => u.client.rpc('repair_device_stats', { p_device_id: id, p_total_cycles: cycles,
  p_most_in_day: 0, p_charge_cycles: 0, p_total_seconds: seconds, p_fav_temp: null, p_fav_profile: null, p_fav_hold: null });
// The user's own [cycles, seconds] on a board.
async function mine(u, window) {
  const rows = must(await u.client.rpc('get_leaderboard', { p_window: window, p_scope: 'friends', p_limit: 10 }));
  const me = rows.find((r) => r.is_me);
  return me ? [Number(me.cycles), Number(me.seconds)] : [0, 0];
}

test('totals never go down outside a repair, and stats stay with their rig', async () => {
  const u = await newUser();
  const [id, other] = [await rigOf(u), await rigOf(u, 's:other')];
  must(await upload(u, id, 100, 5000));
  for (const [cycles, seconds] of [[99, 5000], [100, 4999]]) {
    const { error } = await upload(u, id, cycles, seconds);
    assert.equal(error?.code, 'P0001', `${cycles}/${seconds}`);
    assert.match(error.message, /fewer sessions or less heating time than before\. If it was reset, use Fix stats\./);
  }
  const moved = await u.client.from('device_stats').update({ device_id: other }).eq('device_id', id);
  assert.match(moved.error?.message ?? '', /stay with that rig/);
  must(await repair(u, id, 10, 100));
  must(await upload(u, id, 11, 110));
});

test('a gain counts at most what a rig can do in the wall time since its last upload', async () => {
  const u = await newUser();
  const id = await rigOf(u);
  must(await upload(u, id, 100, 1000));
  // At once: neither a forged jump nor a drop back to start it again counts anything.
  must(await upload(u, id, 2147483647, 2147483647));
  assert.ok((await upload(u, id, 100, 1000)).error);
  assert.deepEqual(await mine(u, 'weekly'), [0, 0]);
  must(await repair(u, id, 100, 1000));

  // Ten minutes later: a real session counts in full; a forged jump only the time that is left
  // (one session per 10 s, one heating second per second).
  await allowTime(id, 600);
  must(await upload(u, id, 105, 1300));
  assert.deepEqual(await mine(u, 'weekly'), [5, 300]);
  must(await upload(u, id, 1105, 1001300));
  const [cycles, seconds] = await mine(u, 'weekly');
  assert.ok(cycles >= 60 && cycles <= 65, `cycles ${cycles}`);
  assert.ok(seconds >= 600 && seconds <= 650, `seconds ${seconds}`);
  assert.deepEqual(await mine(u, 'monthly'), [cycles, seconds]);
  assert.deepEqual(await mine(u, 'lifetime'), [100 + cycles, 1000 + seconds]);
  // The rig's own numbers are kept as it reported them.
  const stored = must(await u.client.from('device_stats').select('total_cycles, total_seconds').eq('device_id', id).single());
  assert.deepEqual(stored, { total_cycles: 1105, total_seconds: 1001300 });
});

test('a first snapshot beyond what a rig records is refused; a repair counts nothing', async () => {
  const u = await newUser();
  const id = await rigOf(u);
  for (const [cycles, seconds] of [[65536, 1000], [100, 65535 * 180 + 1]]) {
    const { error } = await upload(u, id, cycles, seconds);
    assert.match(error?.message ?? '', /more than a rig can record/, `${cycles}/${seconds}`);
  }
  must(await upload(u, id, 65535, 65535 * 180));
  must(await repair(u, id, 100, 1000));
  assert.deepEqual(await mine(u, 'lifetime'), [100, 1000], 'a repair lowers the counted numbers to the new totals');
  must(await repair(u, id, 60000, 10000000));
  assert.deepEqual(await mine(u, 'lifetime'), [100, 1000], 'but never raises them');
  assert.match((await repair(u, id, 70000, 1000)).error?.message ?? '', /more than a rig can record/);
  await allowTime(id, 600);
  must(await upload(u, id, 60001, 10000060));
  assert.deepEqual(await mine(u, 'weekly'), [1, 60], 'growth counts from the repaired totals');

  // Stats removed and sent again: the rig starts over, counted once.
  must(await u.client.from('device_stats').delete().eq('device_id', id));
  assert.deepEqual(await mine(u, 'lifetime'), [0, 0]);
  must(await upload(u, id, 500, 5000));
  assert.deepEqual(await mine(u, 'lifetime'), [500, 5000]);
});

test('an account holds at most 20 rigs, also when they are added at once', async () => {
  const u = await newUser();
  const tries = await Promise.all(Array.from({ length: 24 }, (_, i) => u.client.rpc('match_device',
    { p_serial_key: `s:many-${i}`, p_name_key: null, p_type: i % 2 ? 'switch2' : 'switchgo' })));
  const refused = tries.filter((t) => t.error);
  assert.equal(tries.length - refused.length, 20);
  assert.ok(refused.every((t) => t.error.message === 'Your profile already has 20 rigs, the most it can hold. Remove one to add this one.'));
  const kept = tries.findIndex((t) => !t.error);
  const again = must(await u.client.rpc('match_device', { p_serial_key: `s:many-${kept}`, p_name_key: 'nk', p_type: kept % 2 ? 'switch2' : 'switchgo' }));
  assert.equal(again, tries[kept].data, 'a rig already on the profile is still found');
});
