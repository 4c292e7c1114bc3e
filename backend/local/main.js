// Starts the local stand-in: the private PostgreSQL cluster, the migrations, and the HTTP and
// WebSocket routes on one loopback origin. Writes <data>/settings.json (url, anon key, login
// e-mail domain) for the application and the tests, and prints "ready <url>" once serving.
//
//   node local/main.js [--data DIR] [--port N] [--fresh] [--command-wait-ms N] [--password-cost N] [--test-hooks]
//
// --fresh drops the database and rebuilds it from the migrations (the tests do this); the
// cluster, its keys and the JWT secret stay in the data folder between runs. --password-cost
// is the bcrypt cost of new password hashes: 10 as on the hosted service unless a test run
// asks for less. --test-hooks serves, to the service key only, POST /_standin/clock
// {advance_seconds}, which moves the stand-in's clock forward for the suite's tests of token
// lifetimes, and POST /_standin/cron {job}, which runs a scheduled job now, as its next tick would.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEFAULT_PASSWORD_COST } from './auth.js';
import { Cluster } from './cluster.js';
import { pools as makePools, prepareDatabase } from './database.js';
import { loadOrCreateKeys } from './keys.js';
import { loadSchemaCache } from './schema-cache.js';
import { startServer } from './server.js';

const HOST = '127.0.0.1';
const here = path.dirname(fileURLToPath(import.meta.url));

function options(argv) {
  const opts = {
    data: process.env.VORPIN_BACKEND_DATA || path.join(here, '..', '.data', 'dev'),
    port: Number(process.env.VORPIN_BACKEND_PORT || 54321),
    fresh: false,
    waitMs: undefined,
    passwordCost: DEFAULT_PASSWORD_COST,
    testHooks: false,
    emailDomain: process.env.VORPIN_LOGIN_EMAIL_DOMAIN || 'users.vorpin.example',
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--data') opts.data = argv[++i];
    else if (a === '--port') opts.port = Number(argv[++i]);
    else if (a === '--fresh') opts.fresh = true;
    else if (a === '--command-wait-ms') opts.waitMs = Number(argv[++i]);
    else if (a === '--password-cost') opts.passwordCost = Number(argv[++i]);
    else if (a === '--test-hooks') opts.testHooks = true;
    else throw new Error(`unknown option ${a}`);
  }
  return opts;
}

async function main() {
  const opts = options(process.argv.slice(2));
  const dataDir = path.resolve(opts.data);
  let cluster;
  try {
    cluster = new Cluster(dataDir);
    cluster.start();
  } catch (err) {
    process.stderr.write(`stand-in: ${err.message}\n`);
    process.exit(1);
  }
  let server;
  let pools;
  const stop = async () => {
    await server?.close().catch(() => {});
    await pools?.api.end().catch(() => {});
    await pools?.admin.end().catch(() => {});
    cluster.stop();
    fs.rmSync(path.join(dataDir, 'settings.json'), { force: true });
  };
  try {
    await prepareDatabase(cluster, { fresh: opts.fresh });
    const keys = loadOrCreateKeys(dataDir);
    pools = makePools(cluster);
    const cache = await loadSchemaCache(pools.admin);
    server = await startServer({ host: HOST, port: opts.port, keys, pools, getCache: () => cache, waitMs: opts.waitMs,
      passwordCost: opts.passwordCost, testHooks: opts.testHooks });
    const settings = { url: server.url, anon_key: keys.anonKey, login_email_domain: opts.emailDomain };
    fs.writeFileSync(path.join(dataDir, 'settings.json'), `${JSON.stringify(settings, null, 2)}\n`, { mode: 0o600 });
  } catch (err) {
    process.stderr.write(`stand-in: ${err.message}\n`);
    await stop();
    process.exit(1);
  }
  let stopping = false;
  for (const sig of ['SIGINT', 'SIGTERM']) {
    process.on(sig, async () => {
      if (stopping) return;
      stopping = true;
      await stop();
      process.exit(0);
    });
  }
  process.stdout.write(`ready ${server.url}\n`);
}

main();
