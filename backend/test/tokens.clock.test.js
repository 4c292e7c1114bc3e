// Token lifetimes, on the stand-in's clock (run.js runs this file alone, after the others).
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { advanceClock, anonClient, must, newUser, randomEmail, randomPassword, serviceClient } from './helpers.js';

const open = [];
after(() => open.forEach((c) => c.realtime.disconnect()));

// Fails instead of hanging when an expected event does not come.
function within(promise, what, ms = 10000) {
  let timer;
  const guard = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`no ${what} within ${ms} ms`)), ms)));
  return Promise.race([promise, guard]).finally(() => clearTimeout(timer));
}

const refresh = (token) => anonClient().auth.refreshSession({ refresh_token: token });

test('a used refresh token: the active one back after a lost answer, accepted within 10 s, refused after', async () => {
  const s0 = (await anonClient().auth.signUp({ email: randomEmail(), password: randomPassword() })).data.session;
  const r1 = (await refresh(s0.refresh_token)).data.session;
  // The answer to that refresh was lost: the same token again gets the session's active one.
  const retried = await refresh(s0.refresh_token);
  assert.equal(retried.error, null);
  assert.equal(retried.data.session.refresh_token, r1.refresh_token);

  must(await refresh(r1.refresh_token));
  // s0's token is now two behind, but still inside the reuse interval.
  const within = await refresh(s0.refresh_token);
  assert.equal(within.error, null);

  await advanceClock(11);
  const late = await refresh(r1.refresh_token);
  assert.equal(late.error?.code, 'refresh_token_already_used');
  assert.match(late.error.message, /Already Used/);
  // A reuse past the interval revokes every token of the session.
  const rest = await refresh(within.data.session.refresh_token);
  assert.equal(rest.error?.code, 'refresh_token_already_used');
});

// Joins the user's row-change channel; `closed` settles when the server closes it.
function join(u, onRow, onSystem = () => {}) {
  let closedBy;
  const closed = new Promise((resolve) => (closedBy = resolve));
  const channel = u.client.channel(`remote-${u.id}`)
    .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'remote_commands', filter: `user_id=eq.${u.id}` }, onRow)
    .on('system', {}, onSystem);
  return new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve({ channel, closed });
      else if (status === 'CLOSED') closedBy();
      else reject(err ?? new Error(status));
    });
  });
}

test('a channel is closed when its token expires, and kept when the client sends a fresh one', async () => {
  const [fresh, stale] = await Promise.all([newUser(), newUser()]);
  open.push(fresh.client, stale.client);
  let delivered;
  const row = new Promise((resolve) => (delivered = resolve));
  const staleSystem = [];
  const freshJoin = await join(fresh, (ev) => delivered(ev.new.id));
  const staleJoin = await join(stale, () => {}, (m) => staleSystem.push(m));

  await advanceClock(3500);
  const { session } = must(await fresh.client.auth.refreshSession());
  await fresh.client.realtime.setAuth(session.access_token);
  // A join on the same socket answers after the server has taken the new token.
  await new Promise((resolve) => fresh.client.channel('probe').subscribe((s) => s === 'SUBSCRIBED' && resolve()));

  await advanceClock(200);
  await within(staleJoin.closed, 'close of the expired channel');
  assert.match(staleSystem.find((m) => m.status === 'error')?.message ?? '', /^Token has expired \d+ seconds ago$/);

  const [cmd] = must(await serviceClient().from('remote_commands').insert({ user_id: fresh.id, action: 'stop' }).select('id'));
  const outcome = await within(Promise.race([row, freshJoin.closed.then(() => 'closed')]), 'row');
  assert.equal(outcome, cmd.id, 'the refreshed channel stays open and still gets its rows');

  // Joining again with the expired token is refused with the hosted text.
  const refused = await within(new Promise((resolve) => stale.client.channel(`again-${stale.id}`)
    .subscribe((status, err) => status !== 'SUBSCRIBED' && resolve([status, err?.message]))), 'refused join');
  assert.equal(refused[0], 'CHANNEL_ERROR');
  assert.match(refused[1], /Token has expired/);
});
