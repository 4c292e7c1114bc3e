// Turns PostgREST query parameters into SQL pieces. Every identifier is checked against the
// schema cache and quoted; every value travels as a bind parameter.
import pg from 'pg';
import { HttpError } from './http.js';
import { relationship } from './schema-cache.js';

const RESERVED = new Set(['select', 'order', 'limit', 'offset', 'on_conflict', 'columns', 'apikey']);
const q = (name) => pg.escapeIdentifier(name);

export const parseError = (message, details = null) =>
  new HttpError(400, { code: 'PGRST100', details, hint: null, message });

export function tableOrThrow(cache, name) {
  const table = cache.tables.get(name);
  if (!table) {
    throw new HttpError(404, { code: 'PGRST205', details: null, hint: null,
      message: `Could not find the table 'public.${name}' in the schema cache` });
  }
  return table;
}

export function columnOrThrow(table, name) {
  const col = table.columns.get(name);
  if (!col) {
    throw new HttpError(400, { code: '42703', details: null, hint: null,
      message: `column ${table.name}.${name} does not exist` });
  }
  return col;
}

// Splits on commas that are outside parentheses and double quotes.
function splitTop(text) {
  const parts = [];
  let depth = 0;
  let quoted = false;
  let cur = '';
  for (const ch of text) {
    if (ch === '"') quoted = !quoted;
    if (!quoted && ch === '(') depth++;
    if (!quoted && ch === ')') depth--;
    if (!quoted && depth === 0 && ch === ',') {
      parts.push(cur);
      cur = '';
    } else cur += ch;
  }
  if (depth !== 0 || quoted) throw parseError('"failed to parse select parameter"', text);
  parts.push(cur);
  return parts.map((p) => p.trim()).filter((p) => p.length);
}

const ITEM = /^(?:([A-Za-z_][A-Za-z0-9_]*):)?([A-Za-z_][A-Za-z0-9_]*|\*)(?:::([a-z0-9_ ]+))?$/;
const EMBED = /^(?:([A-Za-z_][A-Za-z0-9_]*):)?([A-Za-z_][A-Za-z0-9_]*)(?:!(inner|left))?\((.*)\)$/s;
const CASTS = new Set(['text', 'integer', 'int', 'bigint', 'numeric', 'boolean', 'json', 'jsonb', 'date', 'timestamptz', 'uuid']);

export function parseSelect(text, depth = 0) {
  const items = [];
  for (const part of splitTop(text || '*')) {
    const embed = EMBED.exec(part);
    if (embed) {
      if (depth > 0) throw parseError('Only one level of embedding is supported here', part);
      items.push({ kind: 'embed', alias: embed[1] ?? embed[2], rel: embed[2], inner: embed[3] === 'inner',
        items: parseSelect(embed[4], depth + 1) });
      continue;
    }
    const m = ITEM.exec(part);
    if (!m) throw parseError('"failed to parse select parameter"', part);
    if (m[3] && !CASTS.has(m[3])) throw parseError(`unsupported cast ${m[3]}`, part);
    items.push(m[2] === '*' ? { kind: 'star' } : { kind: 'col', name: m[2], alias: m[1] ?? m[2], cast: m[3] });
  }
  return items;
}

// A jsonb expression for one row of `table` under SQL alias `alias`.
export function rowExpression(cache, table, alias, items, joins) {
  const parts = [];
  const pairs = [];
  for (const item of items) {
    if (item.kind === 'star') parts.push(`to_jsonb(${alias})`);
    else if (item.kind === 'col') {
      columnOrThrow(table, item.name);
      const cast = item.cast ? `::${item.cast}` : '';
      pairs.push(`${pg.escapeLiteral(item.alias)}, ${alias}.${q(item.name)}${cast}`);
    } else {
      const target = tableOrThrow(cache, item.rel);
      const rel = relationship(cache, table.name, target.name);
      if (!rel) {
        throw new HttpError(400, { code: 'PGRST200', hint: null,
          details: `Searched for a foreign key relationship between '${table.name}' and '${target.name}' in the schema 'public', but no matches were found.`,
          message: `Could not find a relationship between '${table.name}' and '${target.name}' in the schema cache` });
      }
      const sub = `${alias}_${joins.length}`;
      joins.push(sub);
      const on = rel.localCols.map((c, i) => `${sub}.${q(rel.remoteCols[i])} = ${alias}.${q(c)}`).join(' and ');
      const inner = rowExpression(cache, target, sub, item.items, joins);
      const from = `from public.${q(target.name)} ${sub} where ${on}`;
      const value = rel.many
        ? `(select coalesce(jsonb_agg(${inner}), '[]'::jsonb) ${from})`
        : `(select ${inner} ${from} limit 1)`;
      pairs.push(`${pg.escapeLiteral(item.alias)}, ${value}`);
      if (item.inner) item.innerCondition = `exists (select 1 ${from})`;
    }
  }
  for (let i = 0; i < pairs.length; i += 50) parts.push(`jsonb_build_object(${pairs.slice(i, i + 50).join(', ')})`);
  return parts.length ? parts.join(' || ') : `'{}'::jsonb`;
}

export function innerConditions(items) {
  return items.filter((i) => i.kind === 'embed' && i.innerCondition).map((i) => i.innerCondition);
}

function unquote(v) {
  return v.length >= 2 && v.startsWith('"') && v.endsWith('"') ? v.slice(1, -1).replace(/\\(.)/g, '$1') : v;
}

const SIMPLE = { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=', like: 'like', ilike: 'ilike' };

function condition(table, alias, column, expr, params) {
  const col = columnOrThrow(table, column);
  let rest = expr;
  let negate = false;
  if (rest.startsWith('not.')) {
    negate = true;
    rest = rest.slice(4);
  }
  const dot = rest.indexOf('.');
  if (dot < 0) throw parseError(`"failed to parse filter (${expr})"`, expr);
  const op = rest.slice(0, dot);
  const value = rest.slice(dot + 1);
  const ref = `${alias}.${q(column)}`;
  let sql;
  if (SIMPLE[op]) {
    params.push(op === 'like' || op === 'ilike' ? value.replace(/\*/g, '%') : value);
    sql = `${ref} ${SIMPLE[op]} $${params.length}`;
  } else if (op === 'in') {
    const m = /^\((.*)\)$/s.exec(value);
    if (!m) throw parseError(`"failed to parse filter (${expr})"`, expr);
    params.push(m[1].length ? splitTop(m[1]).map(unquote) : []);
    sql = `${ref} = any($${params.length}::${col.type}[])`;
  } else if (op === 'is') {
    const v = { null: 'null', true: 'true', false: 'false', unknown: 'unknown', not_null: 'not null' }[value];
    if (!v) throw parseError(`"failed to parse filter (${expr})"`, expr);
    sql = `${ref} is ${v}`;
  } else if (op === 'cs' || op === 'cd') {
    params.push(value);
    sql = `${ref} ${op === 'cs' ? '@>' : '<@'} $${params.length}::${col.type}`;
  } else {
    throw parseError(`"unknown filter operator ${op}"`, expr);
  }
  return negate ? `not (${sql})` : sql;
}

// Conditions from every non-reserved parameter; several parameters are joined with AND.
export function whereClause(table, alias, searchParams, params) {
  const conds = [];
  for (const [key, value] of searchParams) {
    if (RESERVED.has(key)) continue;
    if (key.includes('.')) throw parseError('Filters on embedded resources are not supported here', key);
    if (key === 'or' || key === 'and') throw parseError('Logical filter groups are not supported here', key);
    conds.push(condition(table, alias, key, value, params));
  }
  return conds;
}

export function orderClause(table, alias, text) {
  if (!text) return '';
  const terms = splitTop(text).map((term) => {
    const [name, ...mods] = term.split('.');
    columnOrThrow(table, name);
    let sql = `${alias}.${q(name)}`;
    for (const mod of mods) {
      if (mod === 'asc' || mod === 'desc') sql += ` ${mod}`;
      else if (mod === 'nullsfirst') sql += ' nulls first';
      else if (mod === 'nullslast') sql += ' nulls last';
      else throw parseError(`"failed to parse order (${text})"`, text);
    }
    return sql;
  });
  return ` order by ${terms.join(', ')}`;
}

export function limitClause(searchParams) {
  let sql = '';
  for (const key of ['limit', 'offset']) {
    const v = searchParams.get(key);
    if (v === null) continue;
    if (!/^\d+$/.test(v)) throw parseError(`"failed to parse ${key} parameter (${v})"`, v);
    sql += ` ${key} ${Number(v)}`;
  }
  return sql;
}

export function quote(name) {
  return q(name);
}
