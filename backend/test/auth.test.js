import assert from 'node:assert/strict';
import { test } from 'node:test';
import { anonClient, randomEmail, randomPassword } from './helpers.js';

test('sign-up returns a user and a session, and a second sign-up of the address is refused', async () => {
  const email = randomEmail();
  const password = randomPassword();
  const { data, error } = await anonClient().auth.signUp({ email, password });
  assert.equal(error, null);
  assert.equal(data.user.email, email);
  assert.ok(data.session.access_token.split('.').length === 3);
  assert.ok(data.session.refresh_token);
  assert.ok(data.session.expires_at > Date.now() / 1000);

  const again = await anonClient().auth.signUp({ email, password });
  assert.match(again.error.message, /already registered/i);
  assert.equal(again.error.code, 'user_already_exists');
});

test('password sign-in, wrong password and unknown address give the same text', async () => {
  const email = randomEmail();
  const password = randomPassword();
  await anonClient().auth.signUp({ email, password });
  const ok = await anonClient().auth.signInWithPassword({ email, password });
  assert.equal(ok.error, null);
  assert.equal(ok.data.user.email, email);
  for (const [who, pw] of [[email, `${password}x`], [randomEmail(), password]]) {
    const bad = await anonClient().auth.signInWithPassword({ email: who, password: pw });
    assert.match(bad.error.message, /invalid login credentials/i);
    assert.equal(bad.data.session, null);
  }
});

test('refresh rotates the token, and the new access token is accepted', async () => {
  const client = anonClient();
  const first = (await client.auth.signUp({ email: randomEmail(), password: randomPassword() })).data.session;
  const { data, error } = await client.auth.refreshSession({ refresh_token: first.refresh_token });
  assert.equal(error, null);
  assert.notEqual(data.session.refresh_token, first.refresh_token);
  assert.equal((await client.auth.getUser(data.session.access_token)).error, null);
  const unknown = await anonClient().auth.refreshSession({ refresh_token: 'not-a-token' });
  assert.equal(unknown.error?.code, 'refresh_token_not_found');
});

test('current user is checked by the backend, and sign-out ends the session', async () => {
  const client = anonClient();
  const { session, user } = (await client.auth.signUp({ email: randomEmail(), password: randomPassword() })).data;
  const me = await client.auth.getUser();
  assert.equal(me.data.user.id, user.id);
  assert.equal((await client.auth.signOut()).error, null);
  assert.equal((await client.auth.getSession()).data.session, null);
  const after = await anonClient().auth.getUser(session.access_token);
  assert.ok(after.error);
  assert.equal(after.data.user, null);
});

test('weak passwords and malformed addresses are refused at sign-up', async () => {
  const cases = [
    { email: randomEmail(), password: '123', code: 'weak_password' },
    { email: 'not-an-address', password: randomPassword(), code: 'validation_failed' },
  ];
  for (const c of cases) {
    const { error } = await anonClient().auth.signUp({ email: c.email, password: c.password });
    assert.equal(error?.code, c.code);
  }
});
