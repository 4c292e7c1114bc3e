// Small pieces shared by the routes: bodies, JSON answers, and the gateway's API-key check.
import { verifyJwt } from './keys.js';

export const MAX_BODY = 1024 * 1024;

export class HttpError extends Error {
  constructor(status, body, headers = {}) {
    super(typeof body?.message === 'string' ? body.message : `HTTP ${status}`);
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

export function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY) {
        reject(new HttpError(413, { message: 'Payload too large' }));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

export function parseJsonBody(buf, onError) {
  if (!buf.length) return undefined;
  try {
    return JSON.parse(buf.toString('utf8'));
  } catch {
    throw onError();
  }
}

export function send(res, status, body, headers = {}) {
  if (res.headersSent) return;
  if (body === undefined || status === 204) {
    res.writeHead(status, headers);
    res.end();
    return;
  }
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', ...headers });
  res.end(text);
}

export function bearer(req) {
  const h = req.headers.authorization;
  if (typeof h !== 'string') return null;
  const m = /^Bearer\s+(.+)$/i.exec(h.trim());
  return m ? m[1].trim() : null;
}

// The hosted gateway refuses any request without one of the project's keys.
export function checkApiKey(req, url, keys) {
  const key = req.headers.apikey ?? url.searchParams.get('apikey');
  if (!key) {
    throw new HttpError(401, {
      message: 'No API key found in request',
      hint: 'No `apikey` request header or url param was found.',
    });
  }
  if (key !== keys.anonKey && key !== keys.serviceRoleKey) {
    throw new HttpError(401, { message: 'Invalid API key', hint: 'Double check your Supabase `anon` or `service_role` API key.' });
  }
  return key;
}

// Claims of the bearer token, or of the API key when there is none.
export function requestClaims(req, apiKey, keys) {
  const token = bearer(req) ?? apiKey;
  const out = verifyJwt(token, keys.jwtSecret);
  if (out.error) {
    throw new HttpError(401, { code: out.expired ? 'PGRST303' : 'PGRST301', details: null, hint: null,
      message: out.expired ? 'JWT expired' : out.error },
    { 'WWW-Authenticate': `Bearer error="invalid_token", error_description="${out.expired ? 'JWT expired' : 'invalid token'}"` });
  }
  return out.claims;
}
