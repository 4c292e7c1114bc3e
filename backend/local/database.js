// The stand-in's database: created (or recreated when fresh), given what the hosted platform
// provides, then the project's migrations in file-name order, each once.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import pg from 'pg';
import { DATABASE } from './cluster.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const MIGRATIONS_DIR = path.join(here, '..', 'supabase', 'migrations');
const PLATFORM_SQL = path.join(here, 'sql', 'platform.sql');

// JSON numbers stay numbers; bigint counts fit well within the double range used here.
pg.types.setTypeParser(20, (v) => Number(v));

export async function prepareDatabase(cluster, { fresh }) {
  const admin = new pg.Client(cluster.connection('postgres', 'postgres'));
  await admin.connect();
  try {
    const exists = await admin.query('select 1 from pg_database where datname = $1', [DATABASE]);
    if (fresh && exists.rowCount) {
      await admin.query(`drop database ${DATABASE} with (force)`);
    }
    if (fresh || !exists.rowCount) await admin.query(`create database ${DATABASE}`);
  } finally {
    await admin.end();
  }
  const db = new pg.Client(cluster.connection('postgres', DATABASE));
  await db.connect();
  try {
    await db.query(fs.readFileSync(PLATFORM_SQL, 'utf8'));
    await db.query(`create schema if not exists _standin;
      create table if not exists _standin.migrations (
        name text primary key, applied_at timestamptz not null default now())`);
    const done = new Set((await db.query('select name from _standin.migrations')).rows.map((r) => r.name));
    const files = fs.readdirSync(MIGRATIONS_DIR).filter((f) => f.endsWith('.sql')).sort();
    for (const file of files) {
      if (done.has(file)) continue;
      await db.query('begin');
      try {
        await db.query(fs.readFileSync(path.join(MIGRATIONS_DIR, file), 'utf8'));
        await db.query('insert into _standin.migrations (name) values ($1)', [file]);
        await db.query('commit');
      } catch (err) {
        await db.query('rollback');
        throw new Error(`migration ${file} failed: ${err.message}`);
      }
    }
    await installChangeTriggers(db);
  } finally {
    await db.end();
  }
}

// Row changes of the tables in the realtime publication reach the stand-in as notifications
// carrying the primary key; the row itself is read again under each subscriber's role.
async function installChangeTriggers(db) {
  await db.query(`
    create or replace function _standin.notify_change() returns trigger
    language plpgsql as $$
    declare
      rec jsonb := to_jsonb(coalesce(new, old));
      pk jsonb := '{}';
      col text;
    begin
      foreach col in array tg_argv loop
        pk := pk || jsonb_build_object(col, rec -> col);
      end loop;
      perform pg_notify('standin_changes', jsonb_build_object(
        'schema', tg_table_schema, 'table', tg_table_name, 'type', tg_op, 'pk', pk,
        'commit_timestamp', now())::text);
      return null;
    end $$`);
  const tables = await db.query(`
    select t.schemaname, t.tablename,
      array(select a.attname from pg_index i
            join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any(i.indkey)
            where i.indrelid = format('%I.%I', t.schemaname, t.tablename)::regclass and i.indisprimary
            order by a.attnum)::text[] as pk
    from pg_publication_tables t where t.pubname = 'supabase_realtime'`);
  for (const t of tables.rows) {
    const rel = `${pg.escapeIdentifier(t.schemaname)}.${pg.escapeIdentifier(t.tablename)}`;
    const args = t.pk.map((c) => pg.escapeLiteral(c)).join(', ');
    await db.query(`drop trigger if exists _standin_notify on ${rel};
      create trigger _standin_notify after insert or update or delete on ${rel}
      for each row execute function _standin.notify_change(${args})`);
  }
}

export function pools(cluster, size = 20) {
  return {
    api: new pg.Pool({ ...cluster.connection('authenticator', DATABASE), max: size }),
    admin: new pg.Pool({ ...cluster.connection('postgres', DATABASE), max: 5 }),
    listenConfig: cluster.connection('postgres', DATABASE),
  };
}

const API_ROLES = new Set(['anon', 'authenticated', 'service_role']);

// The access mode goes with the claims: PostgREST reads in READ ONLY transactions (GET, HEAD and
// stable or immutable procedures), so a write there fails here as it fails on the hosted service.
const SET_CLAIMS = `select set_config('role', $1, true), set_config('request.jwt.claims', $2, true),
  set_config('request.jwt.claim.sub', $3, true), set_config('request.jwt.claim.role', $1, true),
  set_config('transaction_read_only', $4, true)`;

// A statement sent in the same message batch as the claims, before one Sync: the extended
// protocol runs everything up to a Sync as one transaction, so the role and claims hold for
// the statement and the whole request costs a single round trip. With `explicit`, a BEGIN
// goes first and the transaction stays open for more statements.
class ClaimedQuery extends pg.Query {
  constructor(settings, explicit, text, values, callback) {
    super(text, values, callback);
    this.settings = settings;
    this.explicit = explicit;
  }

  requiresPreparation() {
    return true;
  }

  prepare(connection) {
    const send = (text, values) => {
      connection.parse({ text });
      connection.bind({ values });
      connection.describe({ type: 'P', name: '' });
      connection.execute({ portal: '', rows: 0 });
    };
    if (this.explicit) send('begin', []);
    send(SET_CLAIMS, this.settings);
    super.prepare(connection);
  }
}

// The statements of one request as the token's role with its claims set. The first statement
// carries the claims; marked `last`, it commits by itself, otherwise a transaction stays open
// until end().
class RoleSession {
  constructor(client, claims, readOnly) {
    this.client = client;
    this.settings = [claims.role, JSON.stringify(claims), String(claims.sub ?? ''), readOnly ? 'on' : 'off'];
    this.state = 'idle'; // then 'open' (explicit transaction) or 'done' (committed with its statement)
  }

  async query(text, values = [], { last = false } = {}) {
    if (this.state === 'done') throw new Error('the request\'s transaction has ended');
    if (this.state === 'open') return this.client.query(text, values);
    const explicit = !last;
    this.state = explicit ? 'open' : 'done';
    const results = await new Promise((resolve, reject) => {
      this.client.query(new ClaimedQuery(this.settings, explicit, text, values, (err, res) => (err ? reject(err) : resolve(res))));
    });
    return results[results.length - 1];
  }

  async end(how) {
    if (this.state === 'open') await this.client.query(how);
    this.state = 'done';
  }
}

// Runs fn(session) as the token's role with its claims set, the way the hosted REST layer
// does, so that row security is the database's own. session.query(text, values, { last })
// marks the request's final statement; fn may return { rollback: true, value } to end
// without committing (then no statement may be marked last). With readOnly the transaction is
// READ ONLY.
export async function asRole(pool, claims, fn, { readOnly = false } = {}) {
  if (!API_ROLES.has(claims.role)) throw Object.assign(new Error('role not allowed'), { status: 401 });
  const client = await pool.connect();
  const session = new RoleSession(client, claims, readOnly);
  let ok = false;
  try {
    const out = await fn(session);
    await session.end(out && out.rollback ? 'rollback' : 'commit');
    ok = true;
    return out && out.rollback ? out.value : out;
  } finally {
    if (!ok && session.state === 'open') await client.query('rollback').catch(() => {});
    client.release();
  }
}
