// What every browser test needs: a forecast-server of its own on a free loopback port over a
// scratch copy of the data folder, and Debian's Chromium driven by Playwright.
import { spawn } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repository = path.resolve(here, '..', '..');

export const serverBinary =
  process.env.FORECAST_SERVER ?? path.join(repository, 'build', 'src', 'web', 'forecast-server');
const chromiumBinary = process.env.CHROMIUM ?? '/usr/bin/chromium';

// A copy of the bundled data with an empty report folder; Edit may change it before use.
export function scratchDataFolder() {
  const folder = mkdtempSync(path.join(tmpdir(), 'forecast-e2e-'));
  for (const name of ['Voskaret.scn', 'QuorelProgress.txt', 'towns.ndx', 'towns.nd'])
    cpSync(path.join(repository, 'data', name), path.join(folder, name));
  mkdirSync(path.join(folder, 'Pardo'));
  return folder;
}

export async function startServer(dataFolder, extraArgs = []) {
  const child = spawn(
    serverBinary,
    ['--data-folder', dataFolder, '--address', '127.0.0.1', '--port', '0', ...extraArgs],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  const port = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`no port from ${serverBinary}: ${out}`)), 20000);
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`forecast-server ended with ${code}: ${out}`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /listening on [^:\s]+:(\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
  });
  return {
    url: `http://127.0.0.1:${port}`,
    async stop() {
      if (child.exitCode !== null) return;
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await ended;
    },
  };
}

export async function launchBrowser() {
  const userDataDir = mkdtempSync(path.join(tmpdir(), 'forecast-e2e-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumBinary,
    headless: true,
    // The sandbox needs an unprivileged user; only root goes without it.
    chromiumSandbox: process.getuid?.() !== 0,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

export function removeFolder(folder) {
  rmSync(folder, { recursive: true, force: true });
}
