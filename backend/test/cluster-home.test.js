// The stand-in's fallback folder for its cluster under the system's temporary folder.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { temporaryHome } from '../local/cluster.js';

test('the cluster\'s temporary folder is made with mkdtemp, reused, and refused once it is not private', (t) => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vorpin-home-test-'));
  const made = [];
  t.after(() => [root, ...made].forEach((d) => fs.rmSync(d, { recursive: true, force: true })));
  const home = temporaryHome(root);
  made.push(home);
  assert.match(path.basename(home), /^vorpin-backend-[A-Za-z0-9]{6}$/);
  assert.equal(fs.statSync(home).mode & 0o777, 0o700);
  assert.equal(temporaryHome(root), home, 'a later start finds the same folder');

  fs.chmodSync(home, 0o755);
  assert.throws(() => temporaryHome(root), /is open to other users \(mode 755\)/);
  fs.chmodSync(home, 0o700);

  const link = `${home}-link`;
  made.push(link);
  fs.symlinkSync(home, link);
  fs.writeFileSync(path.join(root, 'cluster-home'), link);
  assert.throws(() => temporaryHome(root), /is not a folder/);

  if (process.getuid() === 0) {
    fs.writeFileSync(path.join(root, 'cluster-home'), home);
    execFileSync('chown', ['nobody', home]);
    assert.throws(() => temporaryHome(root), /belongs to user \d+, not to the database server's user/);
  }
});
