// The Auth routes (GoTrue's protocol) for password accounts: sign-up without e-mail
// confirmation, password and refresh-token grants with rotation, current user, sign-out.
// Passwords are bcrypt-hashed by pgcrypto; refresh tokens are kept only as SHA-256.
import { HttpError, bearer, parseJsonBody, send } from './http.js';
import crypto from 'node:crypto';
import { clock } from './clock.js';
import { randomToken, sha256Hex, signJwt, verifyJwt } from './keys.js';

const ACCESS_TOKEN_SECONDS = 3600;
const MIN_PASSWORD = 6;
const VERSION_HEADER = { 'X-Supabase-Api-Version': '2024-01-01' };
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
// The hosted service's bcrypt cost. A stored hash carries its own cost, so sign-in checks any.
export const DEFAULT_PASSWORD_COST = 10;
// The hosted service's default: a used refresh token still works for this long after its use.
export const DEFAULT_REFRESH_REUSE_SECONDS = 10;

function authError(status, code, message) {
  return new HttpError(status, { code, message }, { ...VERSION_HEADER, 'x-sb-error-code': code });
}

function userObject(u) {
  const iso = (t) => (t ? new Date(t).toISOString() : undefined);
  return {
    id: u.id, aud: u.aud, role: u.role, email: u.email, phone: '',
    email_confirmed_at: iso(u.email_confirmed_at), confirmed_at: iso(u.email_confirmed_at),
    last_sign_in_at: iso(u.last_sign_in_at), app_metadata: u.raw_app_meta_data,
    user_metadata: u.raw_user_meta_data,
    identities: [{
      identity_id: u.id, id: u.id, user_id: u.id, provider: 'email', email: u.email,
      identity_data: { sub: u.id, email: u.email, email_verified: false, phone_verified: false },
      created_at: iso(u.created_at), updated_at: iso(u.updated_at), last_sign_in_at: iso(u.last_sign_in_at),
    }],
    created_at: iso(u.created_at), updated_at: iso(u.updated_at), is_anonymous: u.is_anonymous,
  };
}

export class Auth {
  constructor(admin, keys, issuer, { passwordCost = DEFAULT_PASSWORD_COST, refreshReuseSeconds = DEFAULT_REFRESH_REUSE_SECONDS } = {}) {
    if (!Number.isInteger(passwordCost) || passwordCost < 4 || passwordCost > 31) {
      throw new Error(`a bcrypt cost is 4 to 31, not ${passwordCost}`);
    }
    this.admin = admin;
    this.keys = keys;
    this.issuer = issuer;
    this.passwordCost = passwordCost;
    this.refreshReuseMs = refreshReuseSeconds * 1000;
  }

  // A hash of the same cost as new ones, checked when the address is unknown, so that sign-in
  // takes as long for an unknown address as for a wrong password.
  async decoyHash() {
    this.decoy ??= this.admin.query(`select extensions.crypt($1, extensions.gen_salt('bf', $2)) as h`,
      [randomToken(12), this.passwordCost]).then((r) => r.rows[0].h);
    return this.decoy;
  }

  refreshTokenOf(nonce) {
    return crypto.createHmac('sha256', this.keys.jwtSecret).update(`refresh-token:${nonce}`).digest('base64url').slice(0, 32);
  }

  async handle(req, res, url, raw) {
    const route = url.pathname.replace(/^\/auth\/v1/, '');
    const body = () => parseJsonBody(raw, () => authError(400, 'bad_json', 'Could not parse request body as JSON')) ?? {};
    let out;
    if (req.method === 'POST' && route === '/signup') out = await this.signUp(body());
    else if (req.method === 'POST' && route === '/token') out = await this.token(url, body());
    else if (req.method === 'GET' && route === '/user') out = { status: 200, body: userObject(await this.currentUser(req)) };
    else if (req.method === 'POST' && route === '/logout') out = await this.logout(req, url);
    else if (req.method === 'GET' && route === '/settings') out = { status: 200, body: this.settings() };
    else if (req.method === 'GET' && route === '/health') out = { status: 200, body: { name: 'GoTrue', description: 'local stand-in' } };
    else throw authError(404, 'not_found', 'Not found');
    send(res, out.status, out.body, VERSION_HEADER);
  }

  settings() {
    return { external: { email: true, phone: false }, disable_signup: false, mailer_autoconfirm: true,
      phone_autoconfirm: false, sms_provider: '', saml_enabled: false };
  }

  async signUp(b) {
    const email = String(b.email ?? '').trim().toLowerCase();
    const password = b.password;
    if (!EMAIL.test(email)) throw authError(400, 'validation_failed', 'Unable to validate email address: invalid format');
    if (typeof password !== 'string' || !password) throw authError(400, 'validation_failed', 'Signup requires a valid password');
    if (password.length < MIN_PASSWORD) {
      throw new HttpError(422, { code: 'weak_password', message: `Password should be at least ${MIN_PASSWORD} characters.`,
        weak_password: { reasons: ['length'] } }, { ...VERSION_HEADER, 'x-sb-error-code': 'weak_password' });
    }
    const meta = b.data && typeof b.data === 'object' ? b.data : {};
    const created = await this.admin.query(
      `insert into auth.users (email, encrypted_password, email_confirmed_at, raw_user_meta_data, last_sign_in_at)
       values ($1, extensions.crypt($2, extensions.gen_salt('bf', $4)), now(), $3, now())
       on conflict (email) do nothing returning *`, [email, password, JSON.stringify(meta), this.passwordCost]);
    if (!created.rowCount) throw authError(422, 'user_already_exists', 'User already registered');
    return { status: 200, body: await this.newSession(created.rows[0]) };
  }

  async token(url, b) {
    const grant = url.searchParams.get('grant_type') ?? b.grant_type;
    if (grant === 'password') return { status: 200, body: await this.passwordGrant(b) };
    if (grant === 'refresh_token') return { status: 200, body: await this.refreshGrant(b) };
    throw authError(400, 'invalid_credentials', 'unsupported_grant_type');
  }

  async passwordGrant(b) {
    const email = String(b.email ?? '').trim().toLowerCase();
    if (!email) throw authError(400, 'validation_failed', 'missing email or phone');
    const found = await this.admin.query(
      `with attempt as (
         select u.id, extensions.crypt($2, coalesce(u.encrypted_password, $3)) = coalesce(u.encrypted_password, $3) as ok
         from (select 1) one left join auth.users u on u.email = $1)
       update auth.users u set last_sign_in_at = now() from attempt a
       where u.id = a.id and a.ok returning u.*`,
      [email, String(b.password ?? ''), await this.decoyHash()]);
    if (!found.rowCount) throw authError(400, 'invalid_credentials', 'Invalid login credentials');
    return this.newSession(found.rows[0]);
  }

  // Refresh tokens rotate. A used one is accepted again, as by the hosted service, when it is the
  // parent of the session's active token (the answer to the refresh was lost: the active token
  // comes back) or within the reuse interval after its use (a new child). Past that, reuse means
  // a copy: every token of the session is revoked.
  async refreshGrant(b) {
    if (!b.refresh_token) throw new HttpError(400, { error: 'invalid_request', error_description: 'refresh_token required' }, VERSION_HEADER);
    const client = await this.admin.connect();
    try {
      await client.query('begin');
      const found = await client.query(
        `select r.* from auth.refresh_tokens r join auth.sessions s on s.id = r.session_id
         where r.token_hash = $1 for update of r, s`, [sha256Hex(String(b.refresh_token))]);
      const row = found.rows[0];
      if (!row) throw authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
      const now = clock.nowMs();
      let issued = null;
      if (row.revoked) {
        const active = (await client.query(
          `select * from auth.refresh_tokens where session_id = $1 and not revoked order by id desc limit 1`, [row.session_id])).rows[0];
        if (active && active.parent_id === row.id && active.nonce) issued = this.refreshTokenOf(active.nonce);
        else if (now > new Date(row.updated_at ?? 0).getTime() + this.refreshReuseMs) {
          await client.query('update auth.refresh_tokens set revoked = true where session_id = $1 and not revoked', [row.session_id]);
          await client.query('commit');
          throw authError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used');
        }
      }
      if (!issued) {
        await client.query('update auth.refresh_tokens set revoked = true, updated_at = $2 where id = $1', [row.id, new Date(now)]);
        issued = await this.newRefreshToken(client, row.session_id, row.user_id, row.id);
      }
      await client.query('update auth.sessions set updated_at = now() where id = $1', [row.session_id]);
      const user = (await client.query('select * from auth.users where id = $1', [row.user_id])).rows[0];
      const session = this.sessionBody(user, row.session_id, issued);
      await client.query('commit');
      return session;
    } catch (err) {
      await client.query('rollback').catch(() => {});
      throw err;
    } finally {
      client.release();
    }
  }

  async newSession(user) {
    const sessionId = (await this.admin.query('insert into auth.sessions (user_id) values ($1) returning id', [user.id])).rows[0].id;
    return this.sessionBody(user, sessionId, await this.newRefreshToken(this.admin, sessionId, user.id, null));
  }

  async newRefreshToken(db, sessionId, userId, parentId) {
    const nonce = randomToken(24);
    const token = this.refreshTokenOf(nonce);
    await db.query(`insert into auth.refresh_tokens (token_hash, session_id, user_id, nonce, parent_id, updated_at)
      values ($1, $2, $3, $4, $5, $6)`, [sha256Hex(token), sessionId, userId, nonce, parentId, new Date(clock.nowMs())]);
    return token;
  }

  sessionBody(user, sessionId, refresh) {
    const iat = clock.nowSeconds();
    const exp = iat + ACCESS_TOKEN_SECONDS;
    const claims = {
      iss: this.issuer, sub: user.id, aud: 'authenticated', exp, iat, email: user.email, phone: '',
      app_metadata: user.raw_app_meta_data, user_metadata: user.raw_user_meta_data, role: 'authenticated',
      aal: 'aal1', amr: [{ method: 'password', timestamp: iat }], session_id: sessionId, is_anonymous: false,
    };
    return { access_token: signJwt(claims, this.keys.jwtSecret), token_type: 'bearer', expires_in: ACCESS_TOKEN_SECONDS,
      expires_at: exp, refresh_token: refresh, user: userObject(user) };
  }

  async sessionClaims(req) {
    const token = bearer(req);
    if (!token) throw authError(401, 'no_authorization', 'This endpoint requires a valid Bearer token');
    const out = verifyJwt(token, this.keys.jwtSecret);
    if (out.error) throw authError(403, 'bad_jwt', out.error);
    if (!out.claims.sub || !out.claims.session_id) throw authError(403, 'bad_jwt', 'invalid JWT: missing sub or session_id claim');
    const live = await this.admin.query('select 1 from auth.sessions where id = $1 and user_id = $2', [out.claims.session_id, out.claims.sub]);
    if (!live.rowCount) throw authError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
    return out.claims;
  }

  async currentUser(req) {
    const claims = await this.sessionClaims(req);
    const found = await this.admin.query('select * from auth.users where id = $1', [claims.sub]);
    if (!found.rowCount) throw authError(403, 'user_not_found', 'User from sub claim in JWT does not exist');
    return found.rows[0];
  }

  async logout(req, url) {
    const claims = await this.sessionClaims(req);
    const scope = url.searchParams.get('scope') ?? 'global';
    if (scope === 'global') await this.admin.query('delete from auth.sessions where user_id = $1', [claims.sub]);
    else if (scope === 'local') await this.admin.query('delete from auth.sessions where id = $1', [claims.session_id]);
    else if (scope === 'others') await this.admin.query('delete from auth.sessions where user_id = $1 and id <> $2', [claims.sub, claims.session_id]);
    else throw authError(400, 'validation_failed', 'Unsupported logout scope');
    return { status: 204 };
  }
}
