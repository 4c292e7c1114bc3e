// Scale benchmark of the procedures that carry the social screens and the remote queue, run on
// a stand-in cluster (backend/.data/bench) seeded with many users. Not part of `make test`.
//
//   node bench/scale.js [--users 100000] [--devices-per-user 3] [--history-every 7] [--friends 200]
//
// Seeds users with rigs, stats and a year of daily history (one row every N days per rig),
// then times each call as the signed-in user inside the database (the same transaction shape
// the REST layer uses) and prints p50/p95 and the plans behind them.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import pg from 'pg';

const here = path.dirname(fileURLToPath(import.meta.url));
const backend = path.join(here, '..');
const arg = (name, def) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : def;
};
const USERS = arg('users', 100000);
const PER_USER = arg('devices-per-user', 3);
const EVERY = arg('history-every', 7);
const FRIENDS = arg('friends', 200);
const CALLS = arg('calls', 60);
const data = path.join(backend, '.data', 'bench');

async function startStandIn() {
  const child = spawn(process.execPath, [path.join(backend, 'local', 'main.js'), '--data', data, '--port', '0', '--fresh'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (c) => {
      out += c;
      if (out.includes('ready ')) resolve();
    });
    child.once('exit', (code) => reject(new Error(`stand-in exited with ${code}`)));
  });
  return child;
}

const timed = async (label, fn) => {
  const t0 = performance.now();
  await fn();
  console.log(`seed: ${label} ${((performance.now() - t0) / 1000).toFixed(1)} s`);
};

async function seed(db) {
  await timed(`${USERS} users`, () => db.query(`
    insert into auth.users (id, email)
    select gen_random_uuid(), 'bench' || i || '@bench.example' from generate_series(1, $1) i`, [USERS]));
  await timed('profiles', () => db.query(`
    insert into public.profiles (id, show_on_global)
    select id, random() < 0.8 from auth.users where email like 'bench%'`));
  await timed(`${USERS * PER_USER} devices`, () => db.query(`
    insert into public.devices (user_id, device_type, serial_key, share_code, profiles_updated_at, created_at)
    select p.id, case when d % 2 = 0 then 'switch2' else 'switchgo' end, 's:' || d || ':' || p.anon_number,
      'CODE', now() - random() * interval '60 days', now() - interval '400 days'
    from public.profiles p, generate_series(1, $1) d`, [PER_USER]));
  // Stats go in without their per-row trigger; the running totals it keeps are filled in bulk.
  await timed('stats and lifetime totals', async () => {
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
  });
  // Without per-row foreign-key checks: the rows come straight from the devices table.
  await timed(`history (a row every ${EVERY} days for a year)`, () => db.query(`
    set session_replication_role = replica;
    insert into public.device_daily (device_id, day, user_id, cycles, seconds)
    select d.id, public.utc_today() - g, d.user_id, (random() * 8)::int, (random() * 900)::int
    from public.devices d, generate_series(abs(hashtext(d.id::text)) % ${EVERY}, 364, ${EVERY}) g;
    reset session_replication_role`));
  // The history above went in directly; the current week's and month's gains follow from it.
  await timed('period gains', () => db.query(`
    insert into public.user_periods as u (user_id, period, starts, cycles, seconds)
    select h.user_id, p.period, public.period_start(p.period, public.utc_today()), sum(h.cycles), sum(h.seconds)
    from (values ('week'), ('month')) as p(period)
    join public.device_daily h on h.day >= public.period_start(p.period, public.utc_today())
    group by h.user_id, p.period
    on conflict (user_id, period, starts) do update set cycles = excluded.cycles, seconds = excluded.seconds`));
  await timed(`${FRIENDS} friends of one user, 5 of everyone else`, () => db.query(`
    with ranked as (select id, row_number() over (order by anon_number) as n from public.profiles)
    insert into public.friendships (requester, addressee, status, accepted_at)
    select a.id, b.id, 'accepted', now() from ranked a join ranked b on b.n between 2 and $1 + 1 where a.n = 1
    union all
    select a.id, b.id, 'accepted', now() from ranked a join ranked b on b.n = a.n + 1 + (a.n * 7919) % 1000
      where a.n > $1 + 1 and b.n > $1 + 1 and a.n % 20 = 0
    on conflict do nothing`, [FRIENDS]));
  await timed('analyze', () => db.query('analyze'));
}

async function asUser(db, userId, sql, params) {
  await db.query('begin');
  await db.query(`select set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true),
    set_config('request.jwt.claim.sub', $2, true)`, [JSON.stringify({ sub: userId, role: 'authenticated' }), userId]);
  const t0 = performance.now();
  const out = await db.query(sql, params);
  const ms = performance.now() - t0;
  await db.query('commit');
  return { ms, rows: out.rows };
}

const pct = (xs, p) => xs.slice().sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))];

async function measure(db, label, users, sql, params) {
  const times = [];
  for (let i = 0; i < CALLS; i++) times.push((await asUser(db, users[i % users.length], sql, params)).ms);
  console.log(`${label.padEnd(44)} p50 ${pct(times, 50).toFixed(1).padStart(7)} ms   p95 ${pct(times, 95).toFixed(1).padStart(7)} ms`);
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
  return notices.filter((n) => !n.includes('set_config') && /duration: (\d+\.\d+)/.test(n) &&
    Number(/duration: (\d+\.\d+)/.exec(n)[1]) >= 0.05).join('\n');
}

async function claimThroughput(pool, userId) {
  let attempts = 0;
  let claimed = 0;
  let seconds = 0;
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
    seconds += (performance.now() - t0) / 1000;
    attempts += ids.length * 4;
    claimed += won.reduce((a, b) => a + b);
  }
  console.log(`remote_claim, 4 concurrent claimers: ${claimed} of 2000 commands claimed (each once), ` +
    `${(attempts / seconds).toFixed(0)} claim calls/s, ${(claimed / seconds).toFixed(0)} claims/s`);
}

async function main() {
  const child = await startStandIn();
  const conn = { host: path.join(data, 'run'), port: 5432, user: 'postgres', database: 'vorpin' };
  const pool = new pg.Pool({ ...conn, max: 6 });
  const db = await pool.connect();
  try {
    await seed(db);
    const counts = (await db.query(`select (select count(*) from public.profiles) p, (select count(*) from public.devices) d,
      (select count(*) from public.device_daily) h`)).rows[0];
    console.log(`seeded: ${counts.p} users, ${counts.d} devices, ${counts.h} history rows`);
    const users = (await db.query('select id from public.profiles order by random() limit 200')).rows.map((r) => r.id);
    const popular = (await db.query('select id from public.profiles order by anon_number limit 1')).rows[0].id;
    const board = 'select * from public.get_leaderboard($1, $2, 100)';
    for (const scope of ['global', 'friends']) {
      for (const window of ['lifetime', 'weekly', 'monthly']) {
        await measure(db, `get_leaderboard ${window}/${scope}`, scope === 'friends' ? [popular] : users, board, [window, scope]);
      }
    }
    await measure(db, `list_friend_devices (${FRIENDS} friends)`, [popular], 'select * from public.list_friend_devices()', []);
    await claimThroughput(pool, popular);
    const plans = path.join(here, 'plans.txt');
    let text = '';
    for (const [label, sql, params, who] of [
      ['get_leaderboard weekly/global', board, ['weekly', 'global'], users[0]],
      ['get_leaderboard lifetime/global', board, ['lifetime', 'global'], users[0]],
      ['get_leaderboard monthly/friends', board, ['monthly', 'friends'], popular],
      ['list_friend_devices', 'select * from public.list_friend_devices()', [], popular],
    ]) text += `==== ${label}\n${await plan(db, who, sql, params)}\n\n`;
    fs.writeFileSync(plans, text);
    console.log(`plans written to ${plans}`);
  } finally {
    db.release();
    await pool.end();
    child.kill('SIGTERM');
  }
}

main();
