// Realtime (Phoenix channels over WebSocket), both serializer versions: row-change
// subscriptions, delivered only when the subscriber's own role can read the row, and
// broadcast channels.
import pg from 'pg';
import { WebSocketServer } from 'ws';
import { asRole } from './database.js';
import { clock } from './clock.js';
import { verifyJwt } from './keys.js';
import { quote } from './rest-query.js';

const API_ROLES = new Set(['anon', 'authenticated', 'service_role']);
const KIND_USER_BROADCAST_PUSH = 3;
// The hosted service looks at a channel's token again at least this often, and when it expires.
const RECHECK_MS = 5 * 60 * 1000;

// A channel's token as Realtime judges it: role and exp required, no clock skew allowed.
function channelToken(token, secret) {
  const out = verifyJwt(token, secret, { skew: 0 });
  if (out.expired) return { reason: `Token has expired ${out.expiredFor} seconds ago` };
  if (out.error) return { reason: out.error };
  if (!API_ROLES.has(out.claims.role) || typeof out.claims.exp !== 'number') {
    return { reason: 'Fields `role` and `exp` are required in JWT' };
  }
  return { claims: out.claims };
}

// Binary kind 3 (client broadcast): kind, five lengths, encoding, then the fields and payload.
function decodeBinaryBroadcast(buf) {
  if (buf.length < 7 || buf[0] !== KIND_USER_BROADCAST_PUSH) return null;
  const lens = [buf[1], buf[2], buf[3], buf[4], buf[5]];
  const encoding = buf[6];
  let off = 7;
  const fields = lens.map((n) => {
    const s = buf.subarray(off, off + n).toString('utf8');
    off += n;
    return s;
  });
  const [joinRef, ref, topic, userEvent] = fields;
  const raw = buf.subarray(off);
  let payload;
  try {
    payload = encoding === 1 ? JSON.parse(raw.toString('utf8')) : raw.toString('base64');
  } catch {
    return null;
  }
  return { join_ref: joinRef || null, ref: ref || null, topic, event: 'broadcast',
    payload: { type: 'broadcast', event: userEvent, payload } };
}

function parseFilter(filter) {
  if (!filter) return null;
  const m = /^([A-Za-z_][A-Za-z0-9_]*)=(eq|neq|lt|lte|gt|gte|in)\.(.*)$/s.exec(filter);
  if (!m) return undefined;
  const values = m[2] === 'in' ? m[3].replace(/^\(|\)$/g, '').split(',').map((v) => v.trim()) : [m[3]];
  return { column: m[1], op: m[2], values };
}

function filterMatches(f, record) {
  if (!f) return true;
  const v = record[f.column];
  const s = v === null || v === undefined ? null : typeof v === 'object' ? JSON.stringify(v) : String(v);
  const cmp = (a, b) => (!isNaN(Number(a)) && !isNaN(Number(b)) ? Number(a) - Number(b) : a < b ? -1 : a > b ? 1 : 0);
  switch (f.op) {
    case 'eq': return s === f.values[0];
    case 'neq': return s !== f.values[0];
    case 'in': return f.values.includes(s);
    case 'lt': return s !== null && cmp(s, f.values[0]) < 0;
    case 'lte': return s !== null && cmp(s, f.values[0]) <= 0;
    case 'gt': return s !== null && cmp(s, f.values[0]) > 0;
    case 'gte': return s !== null && cmp(s, f.values[0]) >= 0;
    default: return false;
  }
}

export class Realtime {
  constructor({ keys, pool, listenConfig, getCache }) {
    this.keys = keys;
    this.pool = pool;
    this.listenConfig = listenConfig;
    this.getCache = getCache;
    this.wss = new WebSocketServer({ noServer: true, maxPayload: 1024 * 1024 });
    this.sockets = new Set();
    this.nextBindingId = 1000;
  }

  async start() {
    this.stopClock = clock.onAdvance(() => this.recheckTokens());
    this.listener = new pg.Client(this.listenConfig);
    await this.listener.connect();
    this.listener.on('notification', (msg) => {
      this.onChange(JSON.parse(msg.payload)).catch(() => {});
    });
    await this.listener.query('listen standin_changes');
  }

  async stop() {
    this.stopClock?.();
    for (const s of this.sockets) this.dropSocket(s);
    for (const s of this.sockets) s.ws.terminate();
    this.wss.close();
    await this.listener?.end().catch(() => {});
  }

  upgrade(req, socket, head, url) {
    const key = url.searchParams.get('apikey');
    const claims = key && verifyJwt(key, this.keys.jwtSecret).claims;
    if (!claims || !API_ROLES.has(claims.role)) {
      const body = JSON.stringify({ error: key ? 'Failed to validate JWT signature' : 'API key is missing' });
      socket.end(`HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`);
      return;
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => this.accept(ws, url.searchParams.get('vsn') ?? '1.0.0', claims, key));
  }

  accept(ws, vsn, claims, apiKey) {
    const conn = { ws, v2: vsn.startsWith('2'), claims, apiKey, channels: new Map() };
    this.sockets.add(conn);
    ws.on('message', (data, isBinary) => {
      let msg;
      try {
        if (isBinary) msg = decodeBinaryBroadcast(Buffer.from(data));
        else {
          const parsed = JSON.parse(data.toString('utf8'));
          msg = Array.isArray(parsed)
            ? { join_ref: parsed[0], ref: parsed[1], topic: parsed[2], event: parsed[3], payload: parsed[4] }
            : parsed;
        }
      } catch {
        msg = null;
      }
      if (msg && typeof msg.topic === 'string') this.onMessage(conn, msg);
    });
    ws.on('close', () => this.dropSocket(conn));
    ws.on('error', () => this.dropSocket(conn));
  }

  dropSocket(conn) {
    for (const channel of conn.channels.values()) clearTimeout(channel.tokenTimer);
    this.sockets.delete(conn);
  }

  // Closes the channel the way the hosted service does: a system error, then phx_close.
  closeChannel(conn, topic, channel, message) {
    clearTimeout(channel.tokenTimer);
    conn.channels.delete(topic);
    this.push(conn, { joinRef: channel.joinRef, topic, event: 'system', payload: {
      extension: 'system', status: 'error', message, channel: topic.replace(/^realtime:/, '') } });
    this.push(conn, { joinRef: channel.joinRef, ref: channel.joinRef, topic, event: 'phx_close', payload: {} });
  }

  // Looks at the channel's token when it expires (and every five minutes before): an expired
  // token closes the channel unless the client sent a fresh one first.
  watchToken(conn, topic, channel) {
    clearTimeout(channel.tokenTimer);
    const left = channel.claims.exp * 1000 - clock.nowMs();
    if (left < 0) {
      this.closeChannel(conn, topic, channel, `Token has expired ${Math.floor(-left / 1000)} seconds ago`);
      return;
    }
    channel.tokenTimer = setTimeout(() => this.watchToken(conn, topic, channel), Math.min(left + 1, RECHECK_MS));
    channel.tokenTimer.unref?.();
  }

  recheckTokens() {
    for (const conn of this.sockets) {
      for (const [topic, channel] of [...conn.channels]) this.watchToken(conn, topic, channel);
    }
  }

  push(conn, { joinRef = null, ref = null, topic, event, payload }) {
    if (conn.ws.readyState !== conn.ws.OPEN) return;
    const frame = conn.v2 ? [joinRef, ref, topic, event, payload] : { topic, event, payload, ref };
    conn.ws.send(JSON.stringify(frame));
  }

  reply(conn, msg, status, response) {
    this.push(conn, { joinRef: msg.join_ref ?? null, ref: msg.ref ?? null, topic: msg.topic, event: 'phx_reply',
      payload: { status, response } });
  }

  onMessage(conn, msg) {
    if (msg.topic === 'phoenix' && msg.event === 'heartbeat') return this.reply(conn, msg, 'ok', {});
    if (msg.event === 'phx_join') return this.join(conn, msg);
    const channel = conn.channels.get(msg.topic);
    if (!channel) return this.reply(conn, msg, 'error', { reason: 'unmatched topic' });
    if (msg.event === 'phx_leave') {
      clearTimeout(channel.tokenTimer);
      conn.channels.delete(msg.topic);
      this.reply(conn, msg, 'ok', {});
      return this.push(conn, { joinRef: channel.joinRef, ref: channel.joinRef, topic: msg.topic, event: 'phx_close', payload: {} });
    }
    if (msg.event === 'access_token') {
      // A fresh token extends the channel; the same token, none, or a new-style key changes
      // nothing; a bad or expired one closes it.
      const token = msg.payload?.access_token;
      if (typeof token !== 'string' || token.startsWith('sb_') || token === channel.token) return;
      const checked = channelToken(token, this.keys.jwtSecret);
      if (checked.reason) return this.closeChannel(conn, msg.topic, channel, checked.reason);
      channel.claims = checked.claims;
      channel.token = token;
      return this.watchToken(conn, msg.topic, channel);
    }
    if (msg.event === 'broadcast') {
      this.broadcast(msg.topic, msg.payload, channel);
      if (channel.ack) this.reply(conn, msg, 'ok', {});
      return;
    }
    return this.reply(conn, msg, 'ok', {});
  }

  join(conn, msg) {
    const cfg = msg.payload?.config ?? {};
    const given = msg.payload?.access_token ?? msg.payload?.user_token;
    const token = typeof given === 'string' && !given.startsWith('sb_') ? given : conn.apiKey;
    const checked = channelToken(token, this.keys.jwtSecret);
    if (checked.reason) return this.reply(conn, msg, 'error', { reason: `InvalidJWTToken: ${checked.reason}` });
    const claims = checked.claims;
    const bindings = [];
    for (const b of cfg.postgres_changes ?? []) {
      const filter = parseFilter(b.filter);
      if (filter === undefined) return this.reply(conn, msg, 'error', { reason: `Unknown Error on Channel: invalid filter ${b.filter}` });
      bindings.push({ id: this.nextBindingId++, event: b.event ?? '*', schema: b.schema ?? 'public', table: b.table ?? '*',
        filter: b.filter, parsed: filter });
    }
    const old = conn.channels.get(msg.topic);
    if (old) {
      clearTimeout(old.tokenTimer);
      this.push(conn, { joinRef: old.joinRef, ref: old.joinRef, topic: msg.topic, event: 'phx_close', payload: {} });
    }
    const channel = { joinRef: msg.join_ref ?? msg.ref, claims, token, bindings,
      self: cfg.broadcast?.self === true, ack: cfg.broadcast?.ack === true, conn };
    conn.channels.set(msg.topic, channel);
    this.watchToken(conn, msg.topic, channel);
    this.reply(conn, msg, 'ok', { postgres_changes: bindings.map((b) => ({ id: b.id, event: b.event, schema: b.schema,
      table: b.table, ...(b.filter ? { filter: b.filter } : {}) })) });
    if (bindings.length) {
      this.push(conn, { joinRef: channel.joinRef, topic: msg.topic, event: 'system', payload: {
        extension: 'postgres_changes', status: 'ok', message: 'Subscribed to PostgreSQL',
        channel: msg.topic.replace(/^realtime:/, '') } });
    }
  }

  broadcast(topic, payload, from = null) {
    const message = { type: 'broadcast', event: payload?.event, payload: payload?.payload ?? {} };
    for (const conn of this.sockets) {
      const channel = conn.channels.get(topic);
      if (!channel || (channel === from && !from.self)) continue;
      this.push(conn, { joinRef: channel.joinRef, topic, event: 'broadcast', payload: message });
    }
  }

  // One row change: read the row again as each subscriber, so that row security decides.
  async onChange(change) {
    const table = this.getCache().tables.get(change.table);
    if (!table || change.schema !== 'public') return;
    const columns = [...table.columns].map(([name, c]) => ({ name, type: c.udt }));
    for (const conn of this.sockets) {
      for (const [topic, channel] of conn.channels) {
        const matching = channel.bindings.filter((b) => (b.event === '*' || b.event === change.type) &&
          (b.schema === '*' || b.schema === change.schema) && (b.table === '*' || b.table === change.table));
        if (!matching.length) continue;
        let record = null;
        if (change.type !== 'DELETE') {
          record = await this.readAs(channel.claims, table, change.pk);
          if (!record) continue;
        }
        const ids = matching.filter((b) => change.type === 'DELETE' || filterMatches(b.parsed, record)).map((b) => b.id);
        if (!ids.length) continue;
        this.push(conn, { joinRef: channel.joinRef, topic, event: 'postgres_changes', payload: { ids, data: {
          schema: change.schema, table: change.table, commit_timestamp: change.commit_timestamp, type: change.type,
          columns, record: record ?? {}, old_record: change.type === 'INSERT' ? undefined : change.pk, errors: null } } });
      }
    }
  }

  async readAs(claims, table, pk) {
    try {
      return await asRole(this.pool, claims, async (client) => {
        const keys = Object.keys(pk);
        const where = keys.map((k, i) => `t.${quote(k)} = $${i + 1}`).join(' and ');
        const rows = await client.query(`select to_jsonb(t) as j from public.${quote(table.name)} t where ${where}`,
          keys.map((k) => (pk[k] === null ? null : String(pk[k]))), { last: true });
        return rows.rows[0]?.j ?? null;
      });
    } catch {
      return null;
    }
  }
}
