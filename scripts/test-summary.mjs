// Prints the closing "N passed, N failed" line of a Vitest or Playwright JSON
// report, the form CI reads. A missing or unreadable report counts as one
// failure, so a runner that died before reporting is never taken as green.
// usage: node scripts/test-summary.mjs vitest|playwright REPORT.json
import { readFileSync } from 'node:fs';

const [kind, file] = process.argv.slice(2);
let passed = 0;
let failed = 0;
try {
  const report = JSON.parse(readFileSync(file, 'utf8'));
  if (kind === 'vitest') {
    passed = report.numPassedTests;
    failed = report.numFailedTests + (report.success === false && report.numFailedTests === 0 ? 1 : 0);
  } else if (kind === 'playwright') {
    passed = report.stats.expected + report.stats.flaky;
    failed = report.stats.unexpected + (report.errors?.length ?? 0);
  } else {
    throw new Error(`unknown report kind ${kind}`);
  }
} catch (error) {
  console.log(`${kind}: no usable report (${error.message})`);
  failed = Math.max(failed, 1);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed > 0 ? 1 : 0);
