// The REST layer (PostgREST's protocol) over the public schema: table reads and writes and
// remote procedures, each request one transaction as the token's role.
import { asRole } from './database.js';
import { HttpError, send } from './http.js';
import { relationship } from './schema-cache.js';
import {
  columnOrThrow, innerConditions, limitClause, orderClause, parseSelect, quote, rowExpression,
  tableOrThrow, whereClause,
} from './rest-query.js';

const OBJECT_ACCEPT = 'application/vnd.pgrst.object+json';

function preferences(req) {
  const prefs = {};
  for (const part of String(req.headers.prefer ?? '').split(',')) {
    const [k, v] = part.trim().split('=');
    if (k) prefs[k] = v ?? '';
  }
  return prefs;
}

// PostgREST's own mapping of a SQLSTATE to the HTTP status (mapSQLtoHTTP in its Error module):
// exact codes first, then two-character classes, then 400.
const STATUS_BY_CODE = {
  21000: 500, 22023: 400, 23503: 409, 23505: 409, 25006: 405, 42501: 403, 42883: 404, '42P01': 404, '42P17': 500,
  53400: 500, '57P01': 503, P0001: 400,
};
const STATUS_BY_CLASS = {
  '08': 503, '09': 500, '0L': 403, '0P': 403, 25: 500, 28: 403, '2D': 500, 38: 500, 39: 500, '3B': 500, 40: 500, 53: 503,
  54: 500, 55: 500, 57: 500, 58: 500, F0: 500, HV: 500, P0: 500, XX: 500,
};

export function statusOfSqlState(code, role) {
  if (code === '42501' && role === 'anon') return 401;
  const pt = /^PT(\d{3})$/.exec(code);
  if (pt) return Number(pt[1]);
  return STATUS_BY_CODE[code] ?? STATUS_BY_CLASS[code.slice(0, 2)] ?? 400;
}

export function databaseError(err, role) {
  const code = err.code ?? 'PGRST000';
  return new HttpError(statusOfSqlState(code, role), { code, details: err.detail ?? null, hint: err.hint ?? null, message: err.message });
}

function singleOrThrow(rows) {
  if (rows.length !== 1) {
    throw new HttpError(406, { code: 'PGRST116', details: `The result contains ${rows.length} rows`, hint: null,
      message: 'Cannot coerce the result to a single JSON object' });
  }
  return rows[0];
}

// The statements follow the ones PostgREST builds (its QueryBuilder and SqlFragment modules),
// because privileges and row security judge the statement, not the request: every column of a
// body is named in SET on a merge, RETURNING names only what the answer needs, and the body
// reaches the database as one JSON value unpacked by json_to_record(set).
export class Rest {
  constructor(getCache, pool) {
    this.getCache = getCache;
    this.pool = pool;
  }

  async handle(req, res, url, claims, body) {
    const path = url.pathname.replace(/^\/rest\/v1\/?/, '');
    const profile = req.headers['accept-profile'] ?? req.headers['content-profile'];
    if (profile && profile !== 'public') {
      throw new HttpError(406, { code: 'PGRST106', details: null, hint: 'Only the following schemas are exposed: public',
        message: 'Invalid schema: ' + profile });
    }
    const wantsObject = String(req.headers.accept ?? '').includes(OBJECT_ACCEPT);
    const prefs = preferences(req);
    const reading = req.method === 'GET' || req.method === 'HEAD';
    try {
      let out;
      if (path.startsWith('rpc/')) {
        const call = this.resolveCall(req.method, path.slice(4), url, body);
        out = await asRole(this.pool, claims, (client) => this.rpc(client, call, wantsObject),
          { readOnly: reading || call.fn.readOnly });
      } else {
        out = await asRole(this.pool, claims, (client) => this.table(client, req.method, path, url, body, prefs, wantsObject),
          { readOnly: reading });
      }
      send(res, out.status, out.body, out.headers ?? {});
    } catch (err) {
      if (err instanceof HttpError) throw err;
      if (err.code) throw databaseError(err, claims.role);
      throw err;
    }
  }

  async table(client, method, name, url, body, prefs, wantsObject) {
    const cache = this.getCache();
    const table = tableOrThrow(cache, decodeURIComponent(name));
    const sp = url.searchParams;
    const params = [];
    const items = parseSelect(sp.get('select') ?? '*');
    const rel = `public.${quote(table.name)}`;
    const conds = () => [...whereClause(table, 't', sp, params), ...innerConditions(items)];

    if (method === 'GET' || method === 'HEAD') {
      const expr = rowExpression(cache, table, 't', items, []);
      const where = conds();
      const whereSql = where.length ? ` where ${where.join(' and ')}` : '';
      const sql = `select ${expr} as j from ${rel} t${whereSql}${orderClause(table, 't', sp.get('order'))}${limitClause(sp)}`;
      const rows = (await client.query(sql, params, { last: !prefs.count })).rows.map((r) => r.j);
      const headers = {};
      const offset = Number(sp.get('offset') ?? 0);
      let total = '*';
      if (prefs.count) total = String((await client.query(`select count(*)::int as n from ${rel} t${whereSql}`, params, { last: true })).rows[0].n);
      headers['Content-Range'] = rows.length ? `${offset}-${offset + rows.length - 1}/${total}` : `*/${total}`;
      const answer = wantsObject ? singleOrThrow(rows) : rows;
      const partial = total !== '*' && rows.length < Number(total);
      return { status: partial ? 206 : 200, body: method === 'HEAD' ? undefined : answer, headers };
    }

    const representation = prefs.return === 'representation';
    const returning = representation ? returningList(cache, table, items) : 'returning 1';
    let write;
    if (method === 'POST') {
      if (body === undefined || body === null || typeof body !== 'object') throw badBody();
      const rowsIn = Array.isArray(body) ? body : [body];
      const cols = columnList(table, sp.get('columns'), rowsIn);
      if (!cols.length) throw badBody();
      params.push(JSON.stringify(body));
      write = insertStatement(table, cols, Array.isArray(body), conflictClause(table, cols, sp, prefs), returning);
    } else if (method === 'PATCH') {
      if (!body || typeof body !== 'object' || Array.isArray(body)) throw badBody();
      const cols = columnList(table, null, [body]);
      if (!cols.length) return { status: representation ? 200 : 204, body: representation ? [] : undefined };
      params.push(JSON.stringify(body));
      const where = conds();
      write = `update ${rel} as t set ${cols.map((c) => `${quote(c)} = pgrst_body.${quote(c)}`).join(', ')} ` +
        `${jsonBody(table, cols, false)}${where.length ? ` where ${where.join(' and ')}` : ''} ${returning}`;
    } else if (method === 'DELETE') {
      const where = conds();
      write = `delete from ${rel} as t${where.length ? ` where ${where.join(' and ')}` : ''} ${returning}`;
    } else {
      throw new HttpError(405, { code: 'PGRST117', details: null, hint: null, message: `Unsupported HTTP method: ${method}` });
    }

    const expr = representation ? rowExpression(cache, table, 't', items, []) : 'null::jsonb';
    const out = (await client.query(`with pgrst_source as (${write})
      select coalesce(jsonb_agg(${expr}), '[]'::jsonb) as rows,
        nullif(current_setting('pgrst.inserted', true), '')::int as inserted
      from pgrst_source t`, params, { last: !wantsObject })).rows[0];
    // A merge that only updated answers 200, as PostgREST does; any new row makes it 201.
    const status = method === 'POST' ? (prefs.resolution === 'merge-duplicates' && !out.inserted ? 200 : 201)
      : representation ? 200 : 204;
    if (wantsObject && representation) {
      // An object answer commits only when exactly one row was written.
      if (out.rows.length !== 1) return { rollback: true, value: { status: 406, body: singleError(out.rows.length) } };
      return { status, body: out.rows[0] };
    }
    return { status, body: representation ? out.rows : undefined };
  }

  // The procedure that a request names, by name and the set of argument names given.
  resolveCall(method, name, url, body) {
    let args = body ?? {};
    if (method === 'GET' || method === 'HEAD') args = Object.fromEntries(url.searchParams);
    else if (method !== 'POST') throw new HttpError(405, { code: 'PGRST117', details: null, hint: null, message: `Unsupported HTTP method: ${method}` });
    if (typeof args !== 'object' || Array.isArray(args)) throw badBody();
    const keys = Object.keys(args);
    const fn = (this.getCache().procedures.get(name) ?? []).find((f) =>
      keys.every((k) => f.params.some((p) => p.name === k)) &&
      f.params.slice(0, f.required).every((p) => keys.includes(p.name)));
    if (!fn) {
      const list = [...keys].sort().join(', ');
      throw new HttpError(404, { code: 'PGRST202', hint: null,
        details: `Searched for the function public.${name} with parameters ${list} or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.`,
        message: `Could not find the function public.${name}(${list}) in the schema cache` });
    }
    return { fn, args, keys, fromQuery: method !== 'POST' };
  }

  // A call as PostgREST makes it: POST arguments unpacked from the body by json_to_record, query
  // arguments as typed literals; the answer aggregated over the call, and the response.status
  // setting read after it, so that a procedure may choose its status and still commit.
  async rpc(client, { fn, args, keys, fromQuery }, wantsObject) {
    const given = fn.params.filter((p) => keys.includes(p.name));
    const params = [];
    let from = '';
    let named;
    if (fromQuery) {
      named = given.map((p) => {
        params.push(args[p.name]);
        return `${quote(p.name)} := $${params.length}::${p.type}`;
      });
    } else if (given.length) {
      params.push(JSON.stringify(args));
      from = `(select $1::json as json_data) pgrst_payload, lateral (select ${given.map((p) => quote(p.name)).join(', ')} ` +
        `from json_to_record(pgrst_payload.json_data) as _(${given.map((p) => `${quote(p.name)} ${p.type}`).join(', ')}) limit 1) pgrst_body, lateral `;
      named = given.map((p) => `${quote(p.name)} := pgrst_body.${quote(p.name)}`);
    } else named = [];
    // Rows of a table type or of "returns table" come back as objects, anything else as values.
    const scalar = fn.returnKind !== 'c' && fn.returnType !== 'record';
    const call = `public.${quote(fn.name)}(${named.join(', ')})`;
    const source = scalar
      ? `select pgrst_call.pgrst_scalar from ${from}(select ${call} pgrst_scalar) pgrst_call`
      : `select pgrst_call.* from ${from}${call} pgrst_call`;
    const value = fn.returnType === 'void' ? 'null::jsonb' : scalar ? 'to_jsonb(_postgrest_t.pgrst_scalar)' : 'to_jsonb(_postgrest_t)';
    const out = (await client.query(`with pgrst_source as (${source})
      select coalesce(jsonb_agg(${value}), '[]'::jsonb) as rows,
        nullif(current_setting('response.status', true), '') as status
      from pgrst_source _postgrest_t`, params, { last: !wantsObject })).rows[0];
    const chosen = out.status && /^\d{3}$/.test(out.status) ? Number(out.status) : null;
    if (fn.returnType === 'void') return { status: chosen ?? 204 };
    if (wantsObject) {
      if (out.rows.length !== 1) return { rollback: true, value: { status: 406, body: singleError(out.rows.length) } };
      return { status: chosen ?? 200, body: scalar ? JSON.stringify(out.rows[0]) : out.rows[0] };
    }
    if (fn.returnsSet) return { status: chosen ?? 200, body: out.rows };
    return { status: chosen ?? 200, body: JSON.stringify(out.rows[0] ?? null) };
  }
}

function singleError(n) {
  return { code: 'PGRST116', details: `The result contains ${n} rows`, hint: null,
    message: 'Cannot coerce the result to a single JSON object' };
}

const badBody = () => new HttpError(400, { code: 'PGRST102', details: null, hint: null, message: 'Empty or invalid json' });

function columnList(table, columnsParam, rows) {
  const names = columnsParam
    ? columnsParam.split(',').map((c) => c.trim().replace(/^"|"$/g, ''))
    : [...new Set(rows.flatMap((r) => (r && typeof r === 'object' ? Object.keys(r) : [])))];
  for (const n of names) {
    if (!table.columns.has(n)) {
      throw new HttpError(400, { code: 'PGRST204', details: null, hint: null,
        message: `Could not find the '${n}' column of '${table.name}' in the schema cache` });
    }
  }
  return names;
}

// FROM the body: one JSON parameter, typed by the table's columns.
function jsonBody(table, cols, many) {
  const typed = cols.map((c) => `${quote(c)} ${table.columns.get(c).type}`).join(', ');
  return `from (select $1::json as json_data) pgrst_payload, lateral (select ${cols.map(quote).join(', ')} ` +
    `from json_to_record${many ? 'set' : ''}(pgrst_payload.json_data) as _(${typed})${many ? '' : ' limit 1'}) pgrst_body`;
}

// pgrst.inserted counts the rows a merge inserted: +1 for each row offered, -1 for each that
// turned into an update.
const COUNT_INSERTED = (sign, floor) =>
  `set_config('pgrst.inserted', (coalesce(nullif(current_setting('pgrst.inserted', true), '')::int, 0) ${sign} 1)::text, true) <> '${floor}'`;

function conflictClause(table, cols, sp, prefs) {
  if (!prefs.resolution) return '';
  const target = sp.get('on_conflict') ? sp.get('on_conflict').split(',').map((c) => c.trim()) : table.pk;
  target.forEach((c) => columnOrThrow(table, c));
  const on = ` on conflict (${target.map(quote).join(', ')})`;
  if (prefs.resolution !== 'merge-duplicates') return `${on} do nothing`;
  return `${on} do update set ${cols.map((c) => `${quote(c)} = excluded.${quote(c)}`).join(', ')} where ${COUNT_INSERTED('-', '-1')}`;
}

function insertStatement(table, cols, many, conflict, returning) {
  const merge = conflict.includes('do update');
  return `insert into public.${quote(table.name)} as t (${cols.map(quote).join(', ')}) ` +
    `select ${cols.map((c) => `pgrst_body.${quote(c)}`).join(', ')} ${jsonBody(table, cols, many)}` +
    `${merge ? ` where ${COUNT_INSERTED('+', '0')}` : ''}${conflict} ${returning}`;
}

// What a written row hands back: the selected columns, the keys that embedding needs and the
// primary key, or everything for "*".
function returningList(cache, table, items) {
  if (items.some((i) => i.kind === 'star')) return 'returning t.*';
  const names = new Set(table.pk);
  for (const item of items) {
    if (item.kind === 'col') names.add(item.name);
    else if (item.kind === 'embed') relationship(cache, table.name, item.rel)?.localCols.forEach((c) => names.add(c));
  }
  return `returning ${[...names].map((c) => `t.${quote(c)}`).join(', ')}`;
}
