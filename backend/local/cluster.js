// A private PostgreSQL 15 cluster in the stand-in's data folder: created on first start,
// reached only through a Unix socket inside that folder (no TCP port), stopped with the
// stand-in. Debian keeps the server programs out of PATH; root cannot run the server, so
// as root every server program runs as the "postgres" user.
import { execFileSync, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const BIN = process.env.VORPIN_PG_BIN || '/usr/lib/postgresql/15/bin';
const PORT = 5432; // names the socket file only; nothing listens on TCP
export const DATABASE = 'vorpin';
const isRoot = () => Boolean(process.getuid && process.getuid() === 0);

function asServerUser(program, args) {
  const exe = path.join(BIN, program);
  if (isRoot()) {
    return ['runuser', ['-u', 'postgres', '--', exe, ...args]];
  }
  return [exe, args];
}

function run(program, args, { allowFailure = false } = {}) {
  const [cmd, argv] = asServerUser(program, args);
  const out = spawnSync(cmd, argv, { encoding: 'utf8' });
  if (out.status !== 0 && !allowFailure) {
    throw new Error(`${program} failed: ${out.stderr || out.stdout || out.error}`);
  }
  return out;
}

// Whether the server user can reach a folder (a checkout under /root, for one, it cannot).
function reachableByServerUser(dir) {
  if (!isRoot()) return true;
  let probe = dir;
  while (!fs.existsSync(probe)) probe = path.dirname(probe);
  return spawnSync('runuser', ['-u', 'postgres', '--', 'test', '-x', probe]).status === 0;
}

export class Cluster {
  constructor(dataDir) {
    this.root = path.resolve(dataDir);
    // The cluster lives in the data folder, or, where the server user cannot reach it, in a
    // folder of its own under the system's temporary folder named after the data folder.
    const home = reachableByServerUser(path.dirname(this.root))
      ? this.root
      : path.join(os.tmpdir(), `vorpin-backend-${crypto.createHash('sha256').update(this.root).digest('hex').slice(0, 12)}`);
    this.pgdata = path.join(home, 'pg');
    this.socketDir = path.join(home, 'run');
    this.logFile = path.join(home, 'postgres.log');
    this.home = home;
  }

  connection(user, database) {
    return { host: this.socketDir, port: PORT, user, database };
  }

  start() {
    // Parents stay traversable for the server user; the data folder itself is private.
    fs.mkdirSync(path.dirname(this.root), { recursive: true });
    fs.mkdirSync(this.root, { recursive: true, mode: 0o700 });
    fs.mkdirSync(this.home, { recursive: true, mode: 0o700 });
    fs.mkdirSync(this.socketDir, { recursive: true });
    this.ownByServerUser([this.home, this.socketDir]);
    if (!fs.existsSync(path.join(this.pgdata, 'PG_VERSION'))) {
      fs.mkdirSync(this.pgdata, { recursive: true, mode: 0o700 });
      this.ownByServerUser([this.pgdata]);
      run('initdb', ['-D', this.pgdata, '-A', 'peer', '-U', 'postgres', '--no-sync', '-E', 'UTF8',
        '--locale=C.UTF-8', '--auth-local=trust', '--auth-host=reject']);
    }
    // A server left running by a stand-in that was killed is stopped first.
    if (run('pg_ctl', ['-D', this.pgdata, 'status'], { allowFailure: true }).status === 0) this.stop();
    // pg_cron, as the hosted service offers it, runs the scheduled housekeeping; its jobs run in
    // background workers since nothing listens on TCP.
    if (!fs.existsSync(path.join(BIN, '..', 'lib', 'pg_cron.so'))) {
      throw new Error('pg_cron is missing: run scripts/setup.sh (it installs the Debian package postgresql-15-cron)');
    }
    const options = [
      `-p ${PORT}`, `-k ${this.socketDir}`, "-c listen_addresses=''", '-c fsync=off',
      '-c synchronous_commit=off', '-c full_page_writes=off', '-c max_connections=200',
      '-c shared_buffers=256MB', '-c timezone=UTC', '-c shared_preload_libraries=pg_cron',
      `-c cron.database_name=${DATABASE}`, '-c cron.use_background_workers=on', '-c max_worker_processes=16',
    ].join(' ');
    run('pg_ctl', ['-D', this.pgdata, '-o', options, '-l', this.logFile, '-w', '-t', '60', 'start']);
  }

  stop() {
    run('pg_ctl', ['-D', this.pgdata, '-m', 'fast', '-w', 'stop'], { allowFailure: true });
  }

  ownByServerUser(dirs) {
    if (!isRoot()) return;
    for (const dir of dirs) execFileSync('chown', ['postgres:postgres', dir]);
  }
}
