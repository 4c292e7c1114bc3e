// Per-data-folder secrets: the JWT secret and the two API keys signed with it. Made on the
// first start with the system's random source and kept in files only the owner can read.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { clock } from './clock.js';

const b64url = (buf) => Buffer.from(buf).toString('base64url');

export function signJwt(claims, secret) {
  const header = b64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const body = b64url(JSON.stringify(claims));
  const sig = crypto.createHmac('sha256', secret).update(`${header}.${body}`).digest();
  return `${header}.${body}.${b64url(sig)}`;
}

// The claims of a token signed with the secret, or an error text naming what is wrong. The REST
// layer and Auth allow 30 seconds of clock skew on `exp`; Realtime allows none.
export function verifyJwt(token, secret, { now = clock.nowSeconds(), skew = 30 } = {}) {
  const parts = typeof token === 'string' ? token.split('.') : [];
  if (parts.length !== 3) return { error: 'invalid JWT: unable to parse or verify signature, token is malformed' };
  let header;
  let claims;
  try {
    header = JSON.parse(Buffer.from(parts[0], 'base64url').toString('utf8'));
    claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
  } catch {
    return { error: 'invalid JWT: unable to parse or verify signature, token is malformed' };
  }
  if (header.alg !== 'HS256' || !claims || typeof claims !== 'object') {
    return { error: 'invalid JWT: unable to parse or verify signature, signing method is not HS256' };
  }
  const expected = crypto.createHmac('sha256', secret).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], 'base64url');
  if (given.length !== expected.length || !crypto.timingSafeEqual(given, expected)) {
    return { error: 'invalid JWT: unable to parse or verify signature, signature is invalid' };
  }
  if (typeof claims.exp === 'number' && claims.exp + skew < now) {
    return { error: 'invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired', expired: true,
      expiredFor: now - claims.exp };
  }
  return { claims };
}

export function loadOrCreateKeys(dataDir) {
  const file = path.join(dataDir, 'secrets.json');
  if (fs.existsSync(file)) return JSON.parse(fs.readFileSync(file, 'utf8'));
  const jwtSecret = crypto.randomBytes(48).toString('base64url');
  const iat = Math.floor(Date.now() / 1000);
  const exp = iat + 10 * 365 * 24 * 3600;
  const keys = {
    jwtSecret,
    anonKey: signJwt({ iss: 'supabase', ref: 'local', role: 'anon', iat, exp }, jwtSecret),
    serviceRoleKey: signJwt({ iss: 'supabase', ref: 'local', role: 'service_role', iat, exp }, jwtSecret),
  };
  fs.writeFileSync(file, JSON.stringify(keys, null, 2), { mode: 0o600 });
  return keys;
}

export const sha256Hex = (text) => crypto.createHash('sha256').update(text).digest('hex');
export const randomToken = (bytes = 32) => crypto.randomBytes(bytes).toString('base64url');
