// What the REST layer knows about the public schema, read from the catalog once the
// migrations are in: tables with their columns, keys and foreign keys, and the procedures.
export async function loadSchemaCache(admin) {
  const columns = await admin.query(`
    select c.relname as table, a.attname as column, format_type(a.atttypid, a.atttypmod) as type,
      t.typname as udt
    from pg_class c join pg_namespace n on n.oid = c.relnamespace
    join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
    join pg_type t on t.oid = a.atttypid
    where n.nspname = 'public' and c.relkind in ('r', 'v', 'p')
    order by c.relname, a.attnum`);
  const keys = await admin.query(`
    select c.relname as table, con.contype as kind, con.conname as name,
      array(select a.attname from unnest(con.conkey) with ordinality k(n, i)
            join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.n order by k.i)::text[] as cols,
      f.relname as ftable,
      array(select a.attname from unnest(con.confkey) with ordinality k(n, i)
            join pg_attribute a on a.attrelid = con.confrelid and a.attnum = k.n order by k.i)::text[] as fcols
    from pg_constraint con join pg_class c on c.oid = con.conrelid
    join pg_namespace n on n.oid = c.relnamespace
    left join pg_class f on f.oid = con.confrelid
    where n.nspname = 'public' and con.contype in ('p', 'u', 'f')`);
  const functions = await admin.query(`
    select p.proname as name, p.proretset as returns_set,
      format_type(p.prorettype, null) as return_type, rt.typtype as return_kind,
      coalesce(p.proargnames, '{}')::text[] as arg_names,
      coalesce(array(select format_type(t, null)
        from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) t), '{}') as arg_types,
      coalesce(p.proargmodes::text[], '{}') as arg_modes, p.pronargdefaults as defaults,
      p.provolatile as volatility
    from pg_proc p join pg_namespace n on n.oid = p.pronamespace
    join pg_type rt on rt.oid = p.prorettype
    where n.nspname = 'public' and p.prokind = 'f'`);

  const tables = new Map();
  for (const row of columns.rows) {
    if (!tables.has(row.table)) tables.set(row.table, { name: row.table, columns: new Map(), unique: [], pk: [], fks: [] });
    tables.get(row.table).columns.set(row.column, { type: row.type, udt: row.udt });
  }
  for (const k of keys.rows) {
    const t = tables.get(k.table);
    if (!t) continue;
    if (k.kind === 'p') t.pk = k.cols;
    if (k.kind === 'p' || k.kind === 'u') t.unique.push(k.cols);
    if (k.kind === 'f' && tables.has(k.ftable)) t.fks.push({ name: k.name, cols: k.cols, ftable: k.ftable, fcols: k.fcols });
  }
  const procedures = new Map();
  for (const f of functions.rows) {
    // Only input arguments are parameters; "returns table" columns are outputs.
    const params = [];
    f.arg_types.forEach((type, i) => {
      const mode = f.arg_modes[i] ?? 'i';
      params.push({ name: f.arg_names[i] ?? '', type, mode });
    });
    const inputs = params.filter((p) => p.mode === 'i' || p.mode === 'b');
    const list = procedures.get(f.name) ?? [];
    list.push({
      name: f.name, params: inputs, required: inputs.length - f.defaults,
      returnsSet: f.returns_set, returnType: f.return_type, returnKind: f.return_kind,
      readOnly: f.volatility !== 'v',
    });
    procedures.set(f.name, list);
  }
  return { tables, procedures };
}

// The relationship that lets `from` embed `to`: a foreign key either way. Embedding the side
// whose key columns are unique yields one object, otherwise an array.
export function relationship(cache, from, to) {
  const a = cache.tables.get(from);
  const b = cache.tables.get(to);
  if (!a || !b) return null;
  const isUnique = (t, cols) => t.unique.some((u) => u.length === cols.length && u.every((c) => cols.includes(c)));
  const forward = a.fks.find((fk) => fk.ftable === to);
  if (forward) return { localCols: forward.cols, remoteCols: forward.fcols, many: false };
  const backward = b.fks.find((fk) => fk.ftable === from);
  if (backward) return { localCols: backward.fcols, remoteCols: backward.cols, many: !isUnique(b, backward.cols) };
  return null;
}
