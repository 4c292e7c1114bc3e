// Scale benchmark of the procedures that carry the social screens and the remote queue, on a
// stand-in cluster (backend/.data/bench) seeded with many users. `make test` runs it once on a
// small seed (bench/smoke.test.mjs).
//
//   nice node bench/scale.js seed [--users 100000] [--devices-per-user 3] [--days 365] [--friends 200]
//   node bench/scale.js measure [--calls 200]
//   (either with [--data DIR] for a data folder other than backend/.data/bench, and measure with
//   [--plans FILE] for a plans file other than bench/plans.txt)
//
// seed rebuilds the database and fills it inside PostgreSQL (generate_series, no client
// round trips): users, rigs, stats, one history row per rig for each of the last --days days,
// the boards' running totals and friendships. The history table takes its rows without
// indexes, WAL or per-row key checks, then gets its indexes back; the figures printed are the
// time of each step and the sizes on disk. The seed runs long and is best started under nice.
//
// measure keeps the seeded data (and applies any newer migration to it), then times each call
// three ways: inside the database (clock_timestamp around each call, the server's own time),
// from a PostgreSQL client (one round trip, the query alone), and through the REST layer as the
// application calls it. It prints p50/p95 with the machine's load, and writes the plans that
// carry the numbers to bench/plans.txt.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import pg from 'pg';
import { signJwt } from '../local/keys.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const backend = path.join(here, '..');
const arg = (name, def) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : def;
};
const PHASE = ['seed', 'measure'].includes(process.argv[2]) ? process.argv[2] : 'all';
const USERS = arg('users', 100000);
const PER_USER = arg('devices-per-user', 3);
const DAYS = arg('days', 365);
const FRIENDS = arg('friends', 200);
const CALLS = arg('calls', 200);
const dataArg = process.argv.indexOf('--data');
const data = dataArg > 0 ? path.resolve(process.argv[dataArg + 1]) : path.join(backend, '.data', 'bench');
const plansArg = process.argv.indexOf('--plans');
const plansFile = plansArg > 0 ? path.resolve(process.argv[plansArg + 1]) : path.join(here, 'plans.txt');

async function startStandIn(fresh) {
  const args = [path.join(backend, 'local', 'main.js'), '--data', data, '--port', '0', ...(fresh ? ['--fresh'] : [])];
  const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (c) => {
      out += c;
      const m = /ready (\S+)/.exec(out);
      if (m) resolve(m[1]);
    });
    child.once('exit', (code) => reject(new Error(`stand-in exited with ${code}`)));
  });
  return { child, url };
}

const load = () => os.loadavg().map((x) => x.toFixed(1)).join(' ');
const seconds = (t0) => ((performance.now() - t0) / 1000).toFixed(1);

async function step(label, fn) {
  const t0 = performance.now();
  await fn();
  console.log(`seed: ${label.padEnd(52)} ${seconds(t0).padStart(7)} s   (load ${load()})`);
}

async function seed(db) {
  await db.query(`set maintenance_work_mem = '1GB'; set work_mem = '256MB'`);
  await step(`${USERS} users`, () => db.query(`
    insert into auth.users (id, email)
    select gen_random_uuid(), 'bench' || i || '@bench.example' from generate_series(1, $1) i`, [USERS]));
  await step('profiles', () => db.query(`
    insert into public.profiles (id, show_on_global)
    select id, random() < 0.8 from auth.users where email like 'bench%'`));
  await step(`${USERS * PER_USER} devices`, () => db.query(`
    insert into public.devices (user_id, device_type, serial_key, share_code, profiles_updated_at, created_at)
    select p.id, case when d % 2 = 0 then 'switch2' else 'switchgo' end, 's:' || d || ':' || p.anon_number,
      'CODE', now() - random() * interval '60 days', now() - interval '400 days' - d * interval '1 day'
    from public.profiles p, generate_series(1, $1) d`, [PER_USER]));
  await step('profile names (one rig in three)', () => db.query(`
    insert into public.device_profile_names (device_id, slot, name)
    select d.id, s, 'Profile ' || s from public.devices d, generate_series(1, 5) s
    where d.serial_key like 's:1:%'`));
  // Stats go in without their per-row triggers; the running totals and the rig cards' numbers they
  // keep are filled in bulk.
  await step('stats, lifetime totals and rig cards', async () => {
    await db.query(`set session_replication_role = replica`);
    await db.query(`
      insert into public.device_stats (device_id, total_cycles, most_in_day, charge_cycles, total_seconds, updated_at)
      select id, (random() * 5000)::int, (random() * 20)::int, (random() * 300)::int, (random() * 400000)::int,
        now() - random() * interval '60 days'
      from public.devices`);
    await db.query(`reset session_replication_role`);
    await db.query(`
      insert into public.user_periods (user_id, period, starts, cycles, seconds)
      select d.user_id, 'life', public.period_start('life', public.utc_today()), sum(s.total_cycles), sum(s.total_seconds)
      from public.devices d join public.device_stats s on s.device_id = d.id group by d.user_id`);
    await db.query(`
      update public.device_cards c set total_cycles = s.total_cycles, total_seconds = s.total_seconds
      from public.device_stats s where s.device_id = c.device_id`);
  });
  // One row per rig and day, a day at a time as uploads would add them (so a rig's rows lie
  // on different pages, as in production). No WAL, indexes or key checks while loading.
  await step('history: indexes and WAL off', () => db.query(`
    alter table public.device_daily set unlogged;
    alter table public.device_daily drop constraint device_daily_pkey;
    drop index public.device_daily_day_idx`));
  const t0 = performance.now();
  for (let ago = DAYS - 1; ago >= 0; ago--) {
    await db.query(`
      set session_replication_role = replica;
      insert into public.device_daily (device_id, day, user_id, cycles, seconds)
      select d.id, public.utc_today() - ${ago}, d.user_id, (random() * 8)::int, (random() * 900)::int
      from public.devices d;
      reset session_replication_role`);
    if (ago % 30 === 0) console.log(`seed:   history down to ${ago} days ago, ${seconds(t0)} s (load ${load()})`);
  }
  console.log(`seed: ${`history: ${DAYS} days x ${USERS * PER_USER} rigs`.padEnd(52)} ${seconds(t0).padStart(7)} s`);
  await step('history: primary key', () => db.query(`alter table public.device_daily add primary key (device_id, day)`));
  await step('history: day index', () => db.query(`
    create index device_daily_day_idx on public.device_daily (day, user_id) include (cycles, seconds)`));
  await step('history: vacuum and analyze', () => db.query(`vacuum (analyze) public.device_daily`));
  // The current week's and month's gains follow from the history.
  await step('period gains (owners and rigs)', () => db.query(`
    insert into public.user_periods as u (user_id, period, starts, cycles, seconds)
    select h.user_id, p.period, public.period_start(p.period, public.utc_today()), sum(h.cycles), sum(h.seconds)
    from (values ('week'), ('month')) as p(period)
    join public.device_daily h on h.day >= public.period_start(p.period, public.utc_today())
    group by h.user_id, p.period
    on conflict (user_id, period, starts) do update set cycles = excluded.cycles, seconds = excluded.seconds;
    insert into public.device_periods as g (device_id, period, starts, cycles, seconds)
    select h.device_id, p.period, public.period_start(p.period, public.utc_today()), sum(h.cycles), sum(h.seconds)
    from (values ('week'), ('month')) as p(period)
    join public.device_daily h on h.day >= public.period_start(p.period, public.utc_today())
    group by h.device_id, p.period
    on conflict (device_id, period, starts) do update set cycles = excluded.cycles, seconds = excluded.seconds`));
  await step(`${FRIENDS} friends of one user, 1 of every 20th other`, () => db.query(`
    with ranked as (select id, row_number() over (order by anon_number) as n from public.profiles)
    insert into public.friendships (requester, addressee, status, accepted_at)
    select a.id, b.id, 'accepted', now() from ranked a join ranked b on b.n between 2 and $1 + 1 where a.n = 1
    union all
    select a.id, b.id, 'accepted', now() from ranked a join ranked b on b.n = a.n + 1 + (a.n * 7919) % 1000
      where a.n > $1 + 1 and b.n > $1 + 1 and a.n % 20 = 0
    on conflict do nothing`, [FRIENDS]));
  await step('vacuum and analyze', () => db.query('vacuum (analyze)'));
}

async function sizes(db) {
  const { rows } = await db.query(`
    select 'database' as what, pg_database_size(current_database()) as bytes
    union all select 'device_daily table', pg_table_size('public.device_daily')
    union all select 'device_daily indexes', pg_indexes_size('public.device_daily')
    union all select 'devices, stats, names', pg_total_relation_size('public.devices')
      + pg_total_relation_size('public.device_stats') + pg_total_relation_size('public.device_profile_names')
    union all select 'user_periods', pg_total_relation_size('public.user_periods')`);
  const counts = (await db.query(`select (select count(*) from public.profiles) p, (select count(*) from public.devices) d,
    (select reltuples::bigint from pg_class where oid = 'public.device_daily'::regclass) h`)).rows[0];
  console.log(`data: ${counts.p} users, ${counts.d} devices, ~${counts.h} history rows`);
  for (const r of rows) console.log(`size: ${r.what.padEnd(24)} ${(Number(r.bytes) / 2 ** 20).toFixed(0).padStart(7)} MiB`);
}

const claimsOf = (userId) => ({ sub: userId, role: 'authenticated', aud: 'authenticated' });

async function asUser(db, userId, sql, params) {
  await db.query(`begin; select set_config('role', 'authenticated', true), set_config('request.jwt.claims', ${pg.escapeLiteral(JSON.stringify(claimsOf(userId)))}, true),
    set_config('request.jwt.claim.sub', ${pg.escapeLiteral(userId)}, true)`);
  const t0 = performance.now();
  const out = await db.query(sql, params);
  const ms = performance.now() - t0;
  await db.query('commit');
  return { ms, rows: out.rows };
}

const pct = (xs, p) => xs.slice().sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))];
const fmt = (xs) => `p50 ${pct(xs, 50).toFixed(2).padStart(7)}  p95 ${pct(xs, 95).toFixed(2).padStart(7)} ms`;

// The server's own time per statement: a loop inside the database, clock_timestamp around each
// one, as the signed-in user (the same settings and role the REST layer sets). The statement may
// name the user as me.
async function serverTimes(db, users, call, statement = `perform * from ${call}`) {
  const list = `array[${users.map((u) => pg.escapeLiteral(u)).join(', ')}]::uuid[]`;
  const notices = [];
  const onNotice = (n) => notices.push(n.message);
  db.on('notice', onNotice);
  await db.query(`begin; do $$
    declare
      who uuid[] := ${list};
      t0 timestamptz;
      ms float8[] := '{}';
      me uuid;
    begin
      set local role authenticated;
      for i in 0 .. ${CALLS - 1} loop
        me := who[1 + i % cardinality(who)];
        perform set_config('request.jwt.claims', json_build_object('sub', me, 'role', 'authenticated')::text, true);
        perform set_config('request.jwt.claim.sub', me::text, true);
        t0 := clock_timestamp();
        ${statement};
        ms := ms || extract(epoch from clock_timestamp() - t0)::float8 * 1000;
      end loop;
      raise notice '%', array_to_string(ms, ' ');
    end $$; commit`);
  db.off('notice', onNotice);
  return notices.pop().split(' ').map(Number);
}

async function clientTimes(db, users, sql, params) {
  const times = [];
  for (let i = 0; i < CALLS; i++) times.push((await asUser(db, users[i % users.length], sql, params)).ms);
  return times;
}

async function restTimes(standIn, users, fn, body) {
  const secrets = JSON.parse(fs.readFileSync(path.join(data, 'secrets.json'), 'utf8'));
  const tokens = users.map((u) => signJwt({ ...claimsOf(u), exp: Math.floor(Date.now() / 1000) + 3600 }, secrets.jwtSecret));
  const times = [];
  for (let i = 0; i < CALLS; i++) {
    const t0 = performance.now();
    const res = await fetch(`${standIn.url}/rest/v1/rpc/${fn}`, { method: 'POST', body: JSON.stringify(body),
      headers: { apikey: secrets.anonKey, Authorization: `Bearer ${tokens[i % tokens.length]}`, 'Content-Type': 'application/json' } });
    await res.arrayBuffer();
    times.push(performance.now() - t0);
    if (!res.ok) throw new Error(`${fn}: HTTP ${res.status}`);
  }
  return times;
}

async function plan(db, userId, sql, params) {
  await db.query(`load 'auto_explain'; set auto_explain.log_min_duration = 0; set auto_explain.log_analyze = on;
    set auto_explain.log_nested_statements = on; set auto_explain.log_level = notice; set auto_explain.log_buffers = on`);
  const notices = [];
  const onNotice = (n) => notices.push(n.message);
  db.on('notice', onNotice);
  await asUser(db, userId, sql, params);
  db.off('notice', onNotice);
  await db.query('reset auto_explain.log_min_duration');
  // The procedure's own statements, not the per-row helpers inlined or called inside them.
  // Long lists of ids read as their count.
  return notices.filter((n) => !n.includes('set_config') && /duration: (\d+\.\d+)/.test(n) &&
    Number(/duration: (\d+\.\d+)/.exec(n)[1]) >= 0.05).join('\n')
    .replace(/'\{[0-9a-f,-]{200,}\}'/g, (m) => `'{${m.split(',').length} ids}'`);
}

async function claimThroughput(pool, userId) {
  let attempts = 0;
  let claimed = 0;
  let spent = 0;
  const server = [];
  for (let batch = 0; batch < 4; batch++) {
    const db = await pool.connect();
    const ids = (await db.query(`insert into public.remote_commands (user_id, action)
      select $1, 'stop' from generate_series(1, 500) returning id`, [userId])).rows.map((r) => r.id);
    db.release();
    const t0 = performance.now();
    const won = await Promise.all([0, 1, 2, 3].map(async (c) => {
      const conn = await pool.connect();
      let n = 0;
      for (let i = 0; i < ids.length; i++) {
        const { rows } = await asUser(conn, userId, 'select * from public.remote_claim($1)', [ids[(i + c * 125) % ids.length]]);
        n += rows.length;
      }
      conn.release();
      return n;
    }));
    spent += (performance.now() - t0) / 1000;
    attempts += ids.length * 4;
    claimed += won.reduce((a, b) => a + b);
  }
  // The claim's own time inside the database, on a fresh batch, one claimer.
  const db = await pool.connect();
  await db.query(`insert into public.remote_commands (user_id, action) select $1, 'stop' from generate_series(1, ${CALLS})`, [userId]);
  const ids = (await db.query(`select id from public.remote_commands where user_id = $1 and status = 'pending' limit ${CALLS}`, [userId])).rows;
  server.push(...await serverTimes(db, [userId], `public.remote_claim((select (array[${ids.map((r) => pg.escapeLiteral(r.id)).join(',')}]::uuid[])[1 + i]))`));
  db.release();
  console.log(`remote_claim, 4 concurrent claimers: ${claimed} of 2000 commands claimed (each once), ` +
    `${(attempts / spent).toFixed(0)} claim calls/s, ${(claimed / spent).toFixed(0)} claims/s; ` +
    `one claim in the server: ${fmt(server)}   (load ${load()})`);
}

async function measure(pool, standIn) {
  const db = await pool.connect();
  try {
    await sizes(db);
    const users = (await db.query('select id from public.profiles order by random() limit 200')).rows.map((r) => r.id);
    const popular = (await db.query('select id from public.profiles order by anon_number limit 1')).rows[0].id;
    const cases = [];
    for (const scope of ['global', 'friends']) {
      for (const window of ['lifetime', 'weekly', 'monthly']) {
        cases.push({ label: `get_leaderboard ${window}/${scope}`, fn: 'get_leaderboard', who: scope === 'friends' ? [popular] : users,
          args: { p_window: window, p_scope: scope, p_limit: 100 } });
      }
    }
    cases.push({ label: `list_friend_devices (${FRIENDS} friends)`, fn: 'list_friend_devices', who: [popular], args: {} });
    console.log(`measure: ${CALLS} calls each; load before ${load()}`);
    const text = [];
    for (const c of cases) {
      const values = Object.values(c.args);
      const sql = `select * from public.${c.fn}(${values.map((_, i) => `$${i + 1}`).join(', ')})`;
      const literal = `public.${c.fn}(${values.map((v) => (typeof v === 'number' ? v : pg.escapeLiteral(v))).join(', ')})`;
      const inServer = await serverTimes(db, c.who, literal);
      const client = await clientTimes(db, c.who, sql, values);
      const rest = await restTimes(standIn, c.who, c.fn, c.args);
      const line = `${c.label.padEnd(36)} server ${fmt(inServer)} | client ${fmt(client)} | REST ${fmt(rest)}   (load ${load()})`;
      console.log(line);
      text.push(`==== ${line}\n${await plan(db, c.who[0], sql, values)}\n`);
    }
    // A stats upload (one session more on the user's first rig) with the triggers behind the boards
    // and the rig cards. The SET leaves the key column out so that the same statement runs on
    // schemas from before its UPDATE grant.
    const upload = await serverTimes(db, users, null, `insert into public.device_stats as s (device_id, total_cycles,
        most_in_day, charge_cycles, total_seconds, fav_temp, fav_profile, fav_hold)
      select d.id, coalesce(x.total_cycles, 0) + 1, 1, 1, coalesce(x.total_seconds, 0) + 60, 480, 1, 30
      from public.devices d left join public.device_stats x on x.device_id = d.id
      where d.user_id = me order by d.created_at limit 1
      on conflict (device_id) do update set total_cycles = excluded.total_cycles, most_in_day = excluded.most_in_day,
        charge_cycles = excluded.charge_cycles, total_seconds = excluded.total_seconds, fav_temp = excluded.fav_temp,
        fav_profile = excluded.fav_profile, fav_hold = excluded.fav_hold`);
    console.log(`${'device_stats upload'.padEnd(36)} server ${fmt(upload)}   (load ${load()})`);
    await claimThroughput(pool, popular);
    fs.writeFileSync(plansFile, `${text.join('\n')}`);
    console.log(`plans written to ${plansFile}`);
  } finally {
    db.release();
  }
}

async function main() {
  const standIn = await startStandIn(PHASE !== 'measure');
  const pool = new pg.Pool({ host: path.join(data, 'run'), port: 5432, user: 'postgres', database: 'vorpin', max: 6 });
  try {
    if (PHASE !== 'measure') {
      const t0 = performance.now();
      const db = await pool.connect();
      try {
        await seed(db);
        console.log(`seed: total ${seconds(t0)} s`);
        await sizes(db);
      } finally {
        db.release();
      }
    }
    if (PHASE !== 'seed') await measure(pool, standIn);
  } finally {
    await pool.end();
    standIn.child.kill('SIGTERM');
  }
}

main();
