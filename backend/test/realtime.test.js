import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { must, newUser, serviceClient } from './helpers.js';

const open = [];
after(() => open.forEach((c) => c.realtime.disconnect()));

function subscribed(channel) {
  return new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve(channel);
      else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(err ?? new Error(status));
    });
  });
}

// Inserts arrive on the owner's row-change channel only: another user subscribing with the
// same filter gets nothing, because row security decides delivery.
test('row changes: an insert reaches its owner and nobody else', async () => {
  const [owner, snoop] = await Promise.all([newUser(), newUser()]);
  open.push(owner.client, snoop.client);
  const seen = { owner: [], snoop: [] };
  let delivered;
  const ownerGot = new Promise((r) => (delivered = r));
  const binding = { event: 'INSERT', schema: 'public', table: 'remote_commands', filter: `user_id=eq.${owner.id}` };
  await subscribed(owner.client.channel(`remote-${owner.id}`).on('postgres_changes', binding, (ev) => {
    seen.owner.push(ev);
    delivered();
  }));
  await subscribed(snoop.client.channel(`remote-${owner.id}`).on('postgres_changes', binding, (ev) => seen.snoop.push(ev)));
  const otherBinding = { ...binding, filter: `user_id=eq.${snoop.id}` };
  const snoopOwn = [];
  await subscribed(snoop.client.channel(`remote-${snoop.id}`).on('postgres_changes', otherBinding, (ev) => snoopOwn.push(ev)));

  const [row] = must(await serviceClient().from('remote_commands').insert({ user_id: owner.id, action: 'stop' }).select('id'));
  await ownerGot;
  // A later insert for the snoop, delivered after the first, shows the first was not sent to them.
  const [mine] = must(await serviceClient().from('remote_commands').insert({ user_id: snoop.id, action: 'stop' }).select('id'));
  await new Promise((resolve) => {
    const check = setInterval(() => snoopOwn.length && (clearInterval(check), resolve()), 10);
  });
  assert.equal(seen.owner.length, 1);
  assert.equal(seen.owner[0].new.id, row.id);
  assert.equal(seen.owner[0].eventType, 'INSERT');
  assert.equal(seen.snoop.length, 0);
  assert.deepEqual(snoopOwn.map((e) => e.new.id), [mine.id]);
});

// The sender waits for the watcher's answer to its message: the server fans a message out to
// every subscriber at once, so an echo to the sender would come before that answer.
test('broadcast: the watcher gets the state event; the sender gets its own only with self', async () => {
  for (const self of [false, true]) {
    const [app, watcher] = await Promise.all([newUser(), newUser()]);
    open.push(app.client, watcher.client);
    const token = must(await app.client.rpc('my_channel'));
    const echoes = [];
    let answered;
    const answer = new Promise((r) => (answered = r));
    const sender = await subscribed(app.client.channel(`rig:${token}`, { config: { broadcast: { self } } })
      .on('broadcast', { event: 'state' }, (m) => echoes.push(m.payload))
      .on('broadcast', { event: 'seen' }, (m) => answered(m.payload)));
    const listener = watcher.client.channel(`rig:${token}`);
    await subscribed(listener.on('broadcast', { event: 'state' }, (m) => {
      listener.send({ type: 'broadcast', event: 'seen', payload: m.payload });
    }));
    const payload = { online: true, state: { connected: true, target_temp: 480 }, updated_at: new Date().toISOString() };
    assert.equal(await sender.send({ type: 'broadcast', event: 'state', payload }), 'ok');
    assert.deepEqual(await answer, payload, 'the watcher got the state event');
    assert.deepEqual(echoes, self ? [payload] : [], `self: ${self}`);
  }
});

test('the version-1 serializer speaks the same protocol', async () => {
  const u = await newUser();
  open.push(u.client);
  const { createClient } = await import('@supabase/supabase-js');
  const WebSocket = (await import('ws')).default;
  const v1 = createClient(process.env.SUPABASE_URL, process.env.SUPABASE_ANON_KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket, vsn: '1.0.0' },
  });
  open.push(v1);
  await v1.auth.setSession({ access_token: u.session.access_token, refresh_token: u.session.refresh_token });
  let got;
  const arrived = new Promise((r) => (got = r));
  await subscribed(v1.channel(`remote-${u.id}`).on('postgres_changes',
    { event: 'INSERT', schema: 'public', table: 'remote_commands', filter: `user_id=eq.${u.id}` }, (ev) => got(ev)));
  const [row] = must(await serviceClient().from('remote_commands').insert({ user_id: u.id, action: 'stop' }).select('id'));
  assert.equal((await arrived).new.id, row.id);
});
