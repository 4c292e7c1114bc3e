// The REST layer (PostgREST's protocol) over the public schema: table reads and writes and
// remote procedures, each request one transaction as the token's role.
import { asRole } from './database.js';
import { HttpError, parseJsonBody, send } from './http.js';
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

const STATUS_BY_SQLSTATE = [
  [/^23505$|^23503$/, 409], [/^42501$/, 403], [/^42883$/, 404], [/^42P01$/, 404],
  [/^P0001$/, 400], [/^P0002$/, 400], [/^(22|23)/, 400], [/^42/, 400], [/^(08|53)/, 503],
  [/^57014$/, 500], [/^25006$/, 405],
];

export function databaseError(err, role) {
  const code = err.code ?? 'PGRST000';
  let status = 500;
  const pt = /^PT(\d{3})$/.exec(code);
  if (pt) status = Number(pt[1]);
  else {
    for (const [re, s] of STATUS_BY_SQLSTATE) {
      if (re.test(code)) {
        status = s;
        break;
      }
    }
  }
  if (code === '42501' && role === 'anon') status = 401;
  return new HttpError(status, { code, details: err.detail ?? null, hint: err.hint ?? null, message: err.message });
}

function singleOrThrow(rows) {
  if (rows.length !== 1) {
    throw new HttpError(406, { code: 'PGRST116', details: `The result contains ${rows.length} rows`, hint: null,
      message: 'Cannot coerce the result to a single JSON object' });
  }
  return rows[0];
}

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
    try {
      const out = await asRole(this.pool, claims, async (client) => {
        if (path.startsWith('rpc/')) return this.rpc(client, req.method, path.slice(4), url, body, wantsObject);
        return this.table(client, req.method, path, url, body, prefs, wantsObject);
      });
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
    const representation = method === 'GET' || method === 'HEAD' || prefs.return === 'representation';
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
      const body = wantsObject ? singleOrThrow(rows) : rows;
      const partial = total !== '*' && rows.length < Number(total);
      return { status: partial ? 206 : 200, body: method === 'HEAD' ? undefined : body, headers };
    }

    let write;
    if (method === 'POST') {
      if (body === undefined || body === null || typeof body !== 'object') throw badBody();
      const rowsIn = Array.isArray(body) ? body : [body];
      const cols = columnList(table, sp.get('columns'), rowsIn);
      params.push(JSON.stringify(rowsIn));
      const colSql = cols.map(quote).join(', ');
      let conflict = '';
      if (prefs.resolution) {
        const target = sp.get('on_conflict') ? sp.get('on_conflict').split(',').map((c) => c.trim()) : table.pk;
        target.forEach((c) => columnOrThrow(table, c));
        const updates = cols.filter((c) => !target.includes(c));
        conflict = prefs.resolution === 'ignore-duplicates' || !updates.length
          ? ` on conflict (${target.map(quote).join(', ')}) do nothing`
          : ` on conflict (${target.map(quote).join(', ')}) do update set ${updates.map((c) => `${quote(c)} = excluded.${quote(c)}`).join(', ')}`;
      }
      write = `insert into ${rel} as t (${colSql}) select ${colSql} from jsonb_populate_recordset(null::${rel}, $1::jsonb)${conflict}`;
    } else if (method === 'PATCH') {
      if (!body || typeof body !== 'object' || Array.isArray(body)) throw badBody();
      const cols = columnList(table, null, [body]);
      params.push(JSON.stringify(body));
      const where = conds();
      write = `update ${rel} as t set ${cols.map((c) => `${quote(c)} = r.${quote(c)}`).join(', ')} from jsonb_populate_record(null::${rel}, $1::jsonb) r${where.length ? ` where ${where.join(' and ')}` : ''}`;
    } else if (method === 'DELETE') {
      const where = conds();
      write = `delete from ${rel} as t${where.length ? ` where ${where.join(' and ')}` : ''}`;
    } else {
      throw new HttpError(405, { code: 'PGRST117', details: null, hint: null, message: `Unsupported HTTP method: ${method}` });
    }

    const status = method === 'POST' ? 201 : representation ? 200 : 204;
    if (!representation) {
      await client.query(write, params, { last: true });
      return { status };
    }
    const expr = rowExpression(cache, table, 't', items, []);
    // An object answer commits only when exactly one row was written.
    const rows = (await client.query(`with written as (${write} returning t.*) select ${expr} as j from written t`, params,
      { last: !wantsObject })).rows.map((r) => r.j);
    if (wantsObject) {
      if (rows.length !== 1) return { rollback: true, value: { status: 406, body: singleError(rows.length) } };
      return { status, body: rows[0] };
    }
    return { status, body: rows };
  }

  async rpc(client, method, name, url, body, wantsObject) {
    const cache = this.getCache();
    let args = body ?? {};
    if (method === 'GET') args = Object.fromEntries(url.searchParams);
    else if (method !== 'POST') throw new HttpError(405, { code: 'PGRST117', details: null, hint: null, message: `Unsupported HTTP method: ${method}` });
    if (typeof args !== 'object' || Array.isArray(args)) throw badBody();
    const keys = Object.keys(args);
    const fn = (cache.procedures.get(name) ?? []).find((f) =>
      keys.every((k) => f.params.some((p) => p.name === k)) &&
      f.params.slice(0, f.required).every((p) => keys.includes(p.name)));
    if (!fn) {
      const list = [...keys].sort().join(', ');
      throw new HttpError(404, { code: 'PGRST202', hint: null,
        details: `Searched for the function public.${name} with parameters ${list} or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.`,
        message: `Could not find the function public.${name}(${list}) in the schema cache` });
    }
    const params = [];
    const named = keys.map((k) => {
      const p = fn.params.find((x) => x.name === k);
      params.push(argumentValue(args[k], p.type));
      return `${quote(k)} => $${params.length}::${p.type}`;
    });
    const call = `public.${quote(fn.name)}(${named.join(', ')})`;
    if (fn.returnType === 'void') {
      await client.query(`select ${call}`, params, { last: true });
      return { status: 204 };
    }
    if (fn.returnsSet || fn.returnKind === 'c') {
      const rows = (await client.query(`select to_jsonb(r) as j from ${call} r`, params, { last: !wantsObject })).rows.map((r) => r.j);
      if (wantsObject) {
        if (rows.length !== 1) return { rollback: true, value: { status: 406, body: singleError(rows.length) } };
        return { status: 200, body: rows[0] };
      }
      return { status: 200, body: fn.returnsSet ? rows : rows[0] ?? null };
    }
    const row = (await client.query(`select to_jsonb(${call}) as j`, params, { last: true })).rows[0];
    return { status: 200, body: JSON.stringify(row.j ?? null) };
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
  if (!names.length) throw badBody();
  return names;
}

function argumentValue(v, type) {
  if (v === null || v === undefined) return null;
  if (type === 'json' || type === 'jsonb') return JSON.stringify(v);
  if (typeof v === 'object' && !Array.isArray(v)) return JSON.stringify(v);
  return Array.isArray(v) ? v : String(v);
}
