// Runs the conformance suite. Against a hosted project when SUPABASE_URL, SUPABASE_ANON_KEY
// and SUPABASE_SERVICE_ROLE_KEY are set; otherwise against a local stand-in started here on a
// free port, from a clean database in backend/.data/test (the cluster there is reused).
// Files named *.clock.test.js move the stand-in's clock forward: they run after the others, one
// at a time, and only against a stand-in.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const backend = path.join(here, '..');

// The suite makes some fifty accounts; at the hosted bcrypt cost each hash would take a tenth of
// a second of the database's time, so the stand-in it starts hashes at the cheapest cost.
function startStandIn() {
  const data = process.env.VORPIN_BACKEND_TEST_DATA || path.join(backend, '.data', 'test');
  const child = spawn(process.execPath, [path.join(backend, 'local', 'main.js'), '--data', data, '--port', '0', '--fresh',
    '--command-wait-ms', '3000', '--password-cost', '4', '--test-hooks'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /ready (\S+)/.exec(out);
      if (m) {
        const secrets = JSON.parse(fs.readFileSync(path.join(data, 'secrets.json'), 'utf8'));
        resolve({ child, url: m[1], anonKey: secrets.anonKey, serviceKey: secrets.serviceRoleKey });
      }
    });
    child.once('exit', (code) => reject(new Error(`stand-in exited with ${code}`)));
  });
}

const hosted = process.env.SUPABASE_URL && process.env.SUPABASE_ANON_KEY && process.env.SUPABASE_SERVICE_ROLE_KEY;
let standIn = null;
if (!hosted) {
  standIn = await startStandIn();
  process.env.SUPABASE_URL = standIn.url;
  process.env.SUPABASE_ANON_KEY = standIn.anonKey;
  process.env.SUPABASE_SERVICE_ROLE_KEY = standIn.serviceKey;
  process.env.VORPIN_STAND_IN = '1';
  process.env.RIG_API_COMMAND_WAIT_MS = '3000';
}
const all = fs.readdirSync(here).filter((f) => f.endsWith('.test.js')).sort().map((f) => path.join(here, f));
const clockFiles = all.filter((f) => f.endsWith('.clock.test.js'));
const runTests = (files, concurrency) => new Promise((resolve) => {
  const suite = spawn(process.execPath, ['--test', `--test-concurrency=${concurrency}`, '--test-timeout=300000', ...files], { stdio: 'inherit' });
  suite.once('exit', (c) => resolve(c ?? 1));
});
let code = await runTests(all.filter((f) => !clockFiles.includes(f)), 4);
if (standIn && clockFiles.length) code = (await runTests(clockFiles, 1)) || code;
if (standIn) {
  standIn.child.removeAllListeners('exit');
  const exited = new Promise((resolve) => standIn.child.once('exit', resolve));
  standIn.child.kill('SIGTERM');
  await exited;
}
process.exit(code);
