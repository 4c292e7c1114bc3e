// A private PostgreSQL 15 cluster in the stand-in's data folder: created on first start,
// reached only through a Unix socket inside that folder (no TCP port) and only by the
// stand-in's own operating-system user (peer authentication), stopped with the stand-in.
// Debian keeps the server programs out of PATH; root cannot run the server, so as root every
// server program runs as the "postgres" user.
import { execFileSync, spawnSync } from 'node:child_process';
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

const serverUid = () => (isRoot() ? Number(execFileSync('id', ['-u', 'postgres'], { encoding: 'utf8' }).trim()) : process.getuid());

// A folder the cluster may live in: a real folder (no link), owned by the server's user, closed
// to everyone else.
function checkPrivate(dir, remedy) {
  const st = fs.lstatSync(dir);
  let fault = null;
  if (!st.isDirectory()) fault = 'is not a folder';
  else if (st.uid !== serverUid()) fault = `belongs to user ${st.uid}, not to the database server's user`;
  else if (st.mode & 0o077) fault = `is open to other users (mode ${(st.mode & 0o777).toString(8)})`;
  if (fault) throw new Error(`${dir} ${fault}; ${remedy}`);
}

// Where the server's user can't reach the data folder, the cluster lives in a folder made with
// mkdtemp under the system's temporary folder; the data folder records its name for later starts.
export function temporaryHome(root) {
  const record = path.join(root, 'cluster-home');
  let home = fs.existsSync(record) ? fs.readFileSync(record, 'utf8').trim() : '';
  if (!home || !fs.existsSync(home)) {
    fs.mkdirSync(root, { recursive: true, mode: 0o700 });
    home = fs.mkdtempSync(path.join(os.tmpdir(), 'vorpin-backend-'));
    if (isRoot()) execFileSync('chown', ['postgres:postgres', home]);
    fs.writeFileSync(record, `${home}\n`, { mode: 0o600 });
  }
  checkPrivate(home, `remove it, or remove ${record} for a new one`);
  return home;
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
    const home = reachableByServerUser(path.dirname(this.root)) ? this.root : temporaryHome(this.root);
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
      run('initdb', ['-D', this.pgdata, '-U', 'postgres', '--no-sync', '-E', 'UTF8',
        '--locale=C.UTF-8', '--auth-local=peer', '--auth-host=reject']);
    }
    this.writeAuthFiles();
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

  // Peer authentication on the socket, for clusters made before it too: the stand-in's own user
  // may log in as the two database users it uses, and nobody else as anyone.
  writeAuthFiles() {
    const me = os.userInfo().username;
    const files = {
      'pg_hba.conf': 'local all all peer map=standin\n',
      'pg_ident.conf': `standin ${me} postgres\nstandin ${me} authenticator\n`,
    };
    for (const [name, text] of Object.entries(files)) {
      const file = path.join(this.pgdata, name);
      fs.writeFileSync(file, text, { mode: 0o600 });
      this.ownByServerUser([file]);
    }
  }

  ownByServerUser(dirs) {
    if (!isRoot()) return;
    for (const dir of dirs) execFileSync('chown', ['postgres:postgres', dir]);
  }
}
